-- play.lua FOLDER NAME: session NAME in FOLDER, whose plug-in state names the simulated system, loaded beside it
-- (under tests/support/with-simulator). The plug-in must follow the system and send it nothing as it connects (the
-- session has no automation, and what Ardour pushes into the plug-in as the session opens, the values that it read
-- back from the restored plug-in, is no change of the host's); its state must come back byte for byte also once it
-- has connected; and automation of X, Y, Crossfade and Spread played in Play must reach the system on the channel
-- that the state names, and on no other.
local A = dofile(debug.getinfo(1, "S").source:match("^@(.*)/") .. "/session.lua")
local folder, name = arg[1], arg[2]

-- Seventeen points an eighth of a second apart: X and Y go once round a circle and end at (600, 0), the crossfade
-- ends at 50 and the spread at 50 (the system's 0.0905).
local function automate(s, proc, port, valueAt)
	local _, list = ARDOUR.LuaAPI.plugin_automation(proc, port)
	A.check(not list:isnil(), "Ardour has no automation lane for port " .. port)
	for i = 0, 16 do
		list:add(Temporal.timepos_t(math.floor((0.25 + i / 8) * s:nominal_sample_rate())), valueAt(i), false, true)
	end
	A.control(proc, port):set_automation_state(ARDOUR.AutoState.Play)
end

A.startEngine()
A.withSession(load_session(folder, name), function(s)
	local _, proc = A.findPlugin(s)
	local ports = A.ports(proc)
	A.waitForSystem(proc, ports)
	A.check(A.writes() == "", "as it connected, the plug-in sent the system: " .. A.writes())
	A.check(s:save_state("connected", false, false, false, false, false) == 0, "Ardour cannot save the session again")
	A.sameState(A.savedState(folder .. "/" .. name .. ".ardour"), A.savedState(folder .. "/connected.ardour"),
		"the plug-in's state saved again once connected")

	automate(s, proc, ports.X, function(i) return 0.5 + 0.3 * math.cos(2 * math.pi * i / 16) end)
	automate(s, proc, ports.Y, function(i) return 0.5 + 0.3 * math.sin(2 * math.pi * i / 16) end)
	automate(s, proc, ports.Crossfade, function(i) return i < 16 and 0.5 or 0.75 end)
	automate(s, proc, ports.Spread, function(i) return i < 16 and 0 or 0.5 end)
	A.rollFromStart(s, 2.5)
end)

local channel = tostring(A.kChannel)
local expected = {
	"MatrixRow Trajectory TimeBase " .. channel .. " = [^\n]*pt=%(600%.000000,%-?0%.000000%)",
	"TimeBase MatrixRow Trajectory Crossfade " .. channel .. " = value%(f%)=0%.500000\n",
	"TimeBase MatrixRow Trajectory Spread " .. channel .. " = value%(f%)=0%.0904",
}
for _, pattern in ipairs(expected) do
	A.check(A.systemOutput():find(pattern), "the system did not receive the automation's last point (" .. pattern .. ")")
end
for line in A.writes():gmatch("[^\n]+") do
	local index = line:match("^[%a ]*MatrixRow [%a ]* (%d+) = ")
	A.check(index == nil or index == channel, "the automation reached another channel: " .. line)
end
print("play: the plug-in follows the system, its state comes back once connected, and the automation reaches it")
