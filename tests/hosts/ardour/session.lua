-- What the scenarios share: the plug-in's parameters as Ardour sees them, waiting, rolling, the simulated system's
-- input and output, the plug-in's saved state in a session file, and failing with a reason.
--
-- Loaded by each scenario with dofile; runs inside Ardour's Lua session tool (ardour7-lua), whose sleep() lets
-- Ardour's own threads work meanwhile.

io.stdout:setvbuf("line")

local M = {}

--- The ten parameters in the order Ardour lists them, then the bypass that JUCE's wrapper adds.
M.kLabels = { "X", "Y", "Crossfade", "Spread", "Rate", "Trajectory state", "Mix snapshot", "Channel snapshot",
	"System snapshot", "Mix level", "Bypass" }

--- What the first scenario sets each parameter to, normalised, away from its default.
M.kSetValues = { X = 0.25, Y = 0.75, Crossfade = 0.6, Spread = 0.4, Rate = 0.3, ["Trajectory state"] = 0.5,
	["Mix snapshot"] = 0.1, ["Channel snapshot"] = 0.2, ["System snapshot"] = 0.3, ["Mix level"] = 0.45 }

--- The system's channel that the plug-in follows, as the wire counts it (the window's "Channel 3").
M.kChannel = 2

function M.fail(why)
	error("FAILED: " .. why, 0)
end

function M.check(holds, why)
	if not holds then M.fail(why) end
end

--- Waits until `holds()` or `seconds` have passed; whether it holds.
function M.waitUntil(holds, seconds)
	for _ = 1, math.ceil(seconds * 20) do
		if holds() then return true end
		sleep(0.05)
	end
	return holds()
end

function M.startEngine()
	M.check(AudioEngine:set_backend("None (Dummy)", "", ""), "Ardour has no Dummy backend")
end

--- Runs `body(s)` on session `s` and closes it. What Lua holds of the session must go before the session does:
--- Ardour would otherwise destroy a route that Lua let go of only when the interpreter ends, after its engine.
function M.withSession(s, body)
	M.check(s, "Ardour cannot open the session")
	body(s)
	collectgarbage("collect")
	collectgarbage("collect")
	close_session()
end

--- The route and the processor of the plug-in in session `s`.
function M.findPlugin(s)
	for route in s:get_routes():iter() do
		local i = 0
		while true do
			local proc = route:nth_plugin(i)
			if proc:isnil() then break end
			if proc:name() == "Tessaron Ambit Plugin" then return route, proc end
			i = i + 1
		end
	end
	M.fail("the session holds no Tessaron Ambit Plugin")
end

--- The control port of each input parameter by its label; fails unless they are the ten and the bypass, in order.
function M.ports(proc)
	local plug = proc:to_insert():plugin(0)
	local ports, labels, n = {}, {}, 0
	for j = 0, plug:parameter_count() - 1 do
		if plug:parameter_is_control(j) and plug:parameter_is_input(j) then
			local label = plug:parameter_label(j)
			ports[label] = n
			labels[#labels + 1] = label
			n = n + 1
		end
	end
	M.check(table.concat(labels, ", ") == table.concat(M.kLabels, ", "),
		"Ardour lists the parameters " .. table.concat(labels, ", "))
	return ports
end

function M.value(proc, port)
	return ARDOUR.LuaAPI.get_processor_param(proc, port)
end

--- Fails unless each of the ten parameters reads `expected(label)`, give or take a float's rounding.
function M.checkValues(proc, ports, expected, when)
	local wrong = {}
	for i = 1, 10 do
		local label = M.kLabels[i]
		local value, now = expected(label), M.value(proc, ports[label])
		if math.abs(now - value) > 1e-6 then
			wrong[#wrong + 1] = string.format("%s reads %.9g, not %.9g", label, now, value)
		end
	end
	M.check(#wrong == 0, when .. ", " .. table.concat(wrong, "; "))
end

--- A parameter's default, normalised, as Ardour knows it.
function M.defaultValue(proc, port)
	local _, descriptor = proc:to_insert():plugin(0):get_parameter_descriptor(port, ARDOUR.ParameterDescriptor())
	return descriptor[2].normal
end

--- What the plug-in has written to the simulated system so far, one write to a line.
function M.writes()
	return (M.systemOutput():gsub("^tessaron%-sim: [^\n]*\n", ""))
end

--- Waits until the plug-in follows the simulated system: a crossfade and a position that the system pushes must
--- reach Ardour's parameters, through the plug-in's process calls, within 20 seconds of loading. The system pushes
--- them again each second until they do, in case a push came before the plug-in had connected.
function M.waitForSystem(proc, ports)
	local function shows(label, expected) return math.abs(M.value(proc, ports[label]) - expected) < 1e-4 end
	local function follows()
		return shows("Crossfade", 0.75) and shows("X", 0.55) and shows("Y", 0.4)
	end
	for _ = 1, 20 do
		M.tell(string.format("set TimeBase MatrixRow Trajectory Crossfade %d = 0.5", M.kChannel))
		M.tell(string.format("position %d 100,-200", M.kChannel))
		if M.waitUntil(follows, 1) then return end
	end
	M.fail("the plug-in did not follow the system's crossfade and position (not connected?)")
end

function M.control(proc, port)
	local control = proc:to_automatable():automation_control(
		Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, port), false)
	M.check(not control:isnil(), "no automation control for port " .. port)
	return control
end

function M.seconds(s)
	return s:transport_sample() / s:nominal_sample_rate()
end

--- Rolls from the start until the transport has passed `seconds`, calling `during(s)` once it rolls; then stops.
function M.rollFromStart(s, seconds, during)
	s:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	M.check(M.waitUntil(function() return s:transport_sample() == 0 end, 5), "Ardour does not locate to the start")
	s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
	M.check(M.waitUntil(function() return s:transport_rolling() end, 5), "Ardour does not roll")
	if during then during(s) end
	M.check(M.waitUntil(function() return M.seconds(s) > seconds end, seconds + 10), "the transport stalled")
	s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
	M.check(M.waitUntil(function() return not s:transport_rolling() end, 5), "Ardour does not stop")
end

--- The events on the lane of `control` as "time:value" texts, times in seconds.
function M.lane(s, control)
	local events = {}
	for event in control:alist():events():iter() do
		events[#events + 1] = string.format("%.2f:%.4f", event.when:samples() / s:nominal_sample_rate(), event.value)
	end
	return events
end

--- Writes one command to the simulated system.
function M.tell(line)
	local input = assert(io.open(assert(os.getenv("AMBIT_SIMULATOR_INPUT"), "runs under with-simulator"), "a"))
	input:write(line, "\n")
	input:close()
	print("system <- " .. line)
end

--- What the simulated system has printed so far: each value that a client wrote, one to a line.
function M.systemOutput()
	local file = assert(io.open(os.getenv("AMBIT_SIMULATOR_OUTPUT"), "r"))
	local text = file:read("a")
	file:close()
	return text
end

-- Base 64, as Ardour writes the plug-in's state into a session.
local kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"

local function decode64(text)
	local bytes, bits, count = {}, 0, 0
	for c in text:gmatch("[^%s=]") do
		local digit = kDigits:find(c, 1, true)
		M.check(digit, "the plug-in's state is no base 64")
		bits = bits * 64 + digit - 1
		count = count + 6
		if count >= 8 then
			count = count - 8
			bytes[#bytes + 1] = string.char(bits >> count)
			bits = bits & ((1 << count) - 1)
		end
	end
	return table.concat(bytes)
end

local function encode64(bytes)
	local out = {}
	for i = 1, #bytes, 3 do
		local a, b, c = bytes:byte(i, i + 2)
		local n = (a << 16) | ((b or 0) << 8) | (c or 0)
		for k = 0, 3 do
			if i + k - 1 <= #bytes then
				local digit = (n >> (18 - 6 * k)) & 63
				out[#out + 1] = kDigits:sub(digit + 1, digit + 1)
			else
				out[#out + 1] = "="
			end
		end
	end
	return table.concat(out)
end

local function readFile(path)
	local file = assert(io.open(path, "rb"))
	local text = file:read("a")
	file:close()
	return text
end

local kChunk = '(<Processor [^>]-name="Tessaron Ambit Plugin".-<chunk>)([^<]*)(</chunk>)'

--- The plug-in's state in session file `path`, as its bytes: Ardour's frame of the plug-in's component state.
function M.savedState(path)
	local _, chunk = readFile(path):match(kChunk)
	M.check(chunk, path .. " holds no state of the plug-in")
	return decode64(chunk)
end

-- The frame: "VST3", a version, the class id in 32 characters, the offset of its list (int64), the component
-- state, and the list "List" of one entry, "Comp" with the offset and size of the component state (int64 each).
local kFrameHead = 48

local function componentState(frame)
	M.check(frame:sub(1, 4) == "VST3", "the plug-in's state is not framed as VST3 state")
	local listAt = string.unpack("<i8", frame, 41)
	local list, entries, id, at, size = string.unpack("<c4 i4 c4 i8 i8", frame, listAt + 1)
	M.check(list == "List" and entries == 1 and id == "Comp" and at == kFrameHead and size == listAt - kFrameHead,
		"the plug-in's state is framed in an unknown way")
	return frame:sub(kFrameHead + 1, listAt)
end

--- The offset just past the JUCE value tree (its binary form) that starts at `at` (from 1) in `bytes`.
local function treeEnd(bytes, at)
	local function count(from)
		local n = bytes:byte(from)
		M.check(n and n <= 4, "the plug-in's state is no value tree")
		return n == 0 and 0 or string.unpack("<I" .. n, bytes, from + 1), from + 1 + n
	end
	at = bytes:find("\0", at, true) + 1 -- the type
	local properties
	properties, at = count(at)
	for _ = 1, properties do
		at = bytes:find("\0", at, true) + 1 -- the name
		local size
		size, at = count(at)
		at = at + size
	end
	local children
	children, at = count(at)
	for _ = 1, children do at = treeEnd(bytes, at) end
	return at
end

--- The plug-in's state that names `system` and follows `channel` (as the wire counts), with mix levels on, as its
--- window saves it: a tree of two children, the parameters' (the selected channel, an int of 5 bytes; the mix-level
--- switch, true) and the client's (the system's name, a text with its type and its zero).
function M.stateNaming(system, channel)
	return "TessaronControllerState\0" .. "\0\1\2"
		.. "TGO_PluginParameters\0" .. "\1\2"
		.. "TGO_SelectedChannelIndex\0" .. "\1\5\1" .. string.pack("<i4", channel)
		.. "TGO_MixLevelEnabled\0" .. "\1\1\2"
		.. "\0"
		.. "TessaronClient_TessaronClient\0" .. "\1\1"
		.. "TessaronClient_ConnectedSystemName\0" .. "\1" .. string.char(#system + 2) .. "\5" .. system .. "\0"
		.. "\0"
end

--- Puts `state` in place of the plug-in's own state in session file `path`, keeping what JUCE's wrapper adds after
--- it, as the plug-in's window would have saved it.
function M.replaceState(path, state)
	local text = readFile(path)
	local head, chunk, tail = text:match(kChunk)
	M.check(chunk, path .. " holds no state of the plug-in")
	local frame = decode64(chunk)
	local component = componentState(frame)
	component = state .. component:sub(treeEnd(component, 1))
	local listAt = kFrameHead + #component
	frame = frame:sub(1, 40) .. string.pack("<i8", listAt) .. component
		.. string.pack("<c4 i4 c4 i8 i8", "List", 1, "Comp", kFrameHead, #component)
	local first, last = text:find(kChunk)
	local file = assert(io.open(path, "wb"))
	file:write(text:sub(1, first - 1), head, encode64(frame), tail, text:sub(last + 1))
	file:close()
end

--- Fails unless two saved states are the same bytes, saying where they part.
function M.sameState(expected, actual, what)
	if expected == actual then return end
	local at = 1
	while expected:byte(at) == actual:byte(at) do at = at + 1 end
	M.fail(string.format("%s: %d bytes, not the %d saved, from byte %d on", what, #actual, #expected, at - 1))
end

return M
