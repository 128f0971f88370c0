-- touch.lua FOLDER NAME MODE: session NAME in FOLDER, whose plug-in state names the simulated system, loaded beside it
-- (under tests/support/with-simulator), with the lanes of X, Y and Crossfade in Ardour's automation MODE (Touch, Latch
-- or Write) and the plug-in's window closed, as Ardour's session tool has none. Ardour rolls while the system touches
-- the crossfade and the position of the followed channel and moves each five times.
--
-- Ardour must come through the pass and save the session after it. With the window closed the plug-in tells Ardour
-- the system's moves in its process calls and makes no gestures, and Ardour records none of them (README, "What it
-- does not do"): the lanes must hold afterwards what they held before. In Touch and Latch Ardour goes on playing the
-- lanes, which hold one value, so the plug-in must send the system nothing while it rolls and the system keeps its
-- moves. In Write, where Ardour plays no lane, its parameters must follow each move while it rolls; what Ardour sends
-- when it stops (it turns the lanes to Touch and applies their value) is printed.
local A = dofile(debug.getinfo(1, "S").source:match("^@(.*)/") .. "/session.lua")
local folder, name, mode = arg[1], arg[2], arg[3]
A.check(mode == "Touch" or mode == "Latch" or mode == "Write", "usage: touch.lua FOLDER NAME Touch|Latch|Write")

local kLanes = { "X", "Y", "Crossfade" }
--- The system's moves: crossfade, x, y.
local kMoves = { { -0.5, -400, 300 }, { -0.25, -200, 150 }, { 0, 0, 0 }, { 0.25, 200, -150 }, { 0.5, 400, -300 } }

local function lanes(s, proc, ports)
	local text = {}
	for _, label in ipairs(kLanes) do
		text[label] = table.concat(A.lane(s, A.control(proc, ports[label])), " ")
	end
	return text
end

local function moveAndWatch(s, proc, ports)
	local channel = A.kChannel
	A.tell(string.format("touch crossfade %d on", channel))
	A.tell(string.format("touch position %d on", channel))
	for _, move in ipairs(kMoves) do
		local crossfade, x, y = table.unpack(move)
		A.tell(string.format("set TimeBase MatrixRow Trajectory Crossfade %d = %.2f", channel, crossfade))
		A.tell(string.format("position %d %.1f,%.1f", channel, x, y))
		local function shows(label, value) return math.abs(A.value(proc, ports[label]) - value) < 1e-4 end
		local followed = A.waitUntil(function()
			return shows("Crossfade", (crossfade + 1) / 2) and shows("X", (x + 1000) / 2000)
				and shows("Y", (y + 1000) / 2000)
		end, mode == "Write" and 5 or 0.5)
		A.check(followed or mode ~= "Write", string.format(
			"at %.2f s the system's move to %g (%g, %g) had not reached Ardour", A.seconds(s), crossfade, x, y))
		print(string.format("touch: at %.2f s the system moved to %g (%g, %g); Ardour shows %.4g (%.4g, %.4g)",
			A.seconds(s), crossfade, x, y, A.value(proc, ports.Crossfade) * 2 - 1,
			A.value(proc, ports.X) * 2000 - 1000, A.value(proc, ports.Y) * 2000 - 1000))
	end
	A.tell(string.format("touch crossfade %d off", channel))
	A.tell(string.format("touch position %d off", channel))
end

A.startEngine()
A.withSession(load_session(folder, name), function(s)
	local _, proc = A.findPlugin(s)
	local ports = A.ports(proc)
	A.waitForSystem(proc, ports)
	for _, label in ipairs(kLanes) do
		A.control(proc, ports[label]):set_automation_state(ARDOUR.AutoState[mode])
	end
	local before = lanes(s, proc, ports)
	local heard
	A.rollFromStart(s, 1, function()
		heard = #A.writes()
		moveAndWatch(s, proc, ports)
	end)
	local sent = A.writes():sub(heard + 1):gsub("value%(T%)=[^\n]*pt=", ""):gsub("\n$", ""):gsub("\n", "; ")
	print(string.format("touch: the plug-in sent the system [%s] in the pass", sent))
	A.check(mode == "Write" or sent == "", "in " .. mode .. " the plug-in sent the system values over its moves")
	local after = lanes(s, proc, ports)
	for _, label in ipairs(kLanes) do
		print(string.format("touch: the %s lane in %s: [%s]", label, mode, after[label]))
		A.check(after[label] == before[label], string.format("in %s Ardour changed the %s lane from [%s] to [%s]",
			mode, label, before[label], after[label]))
	end
	A.check(s:save_state("", false, false, false, false, false) == 0, "Ardour cannot save the session after the pass")
end)
print(string.format("touch: in %s Ardour came through the system's touch and moves, recorded none of them, and saved",
	mode))
