-- create.lua FOLDER NAME: a new session NAME in FOLDER, on the Dummy backend, with one stereo track that carries the
-- plug-in. Ardour must list its ten parameters and the bypass, in order; each of the ten is set away from its default
-- and must read so, and the session is saved.
local A = dofile(debug.getinfo(1, "S").source:match("^@(.*)/") .. "/session.lua")
local folder, name = arg[1], arg[2]

A.startEngine()
A.withSession(create_session(folder, name, 48000), function(s)
	local track = s:new_audio_track(2, 2, nil, 1, "Ambit", -1, ARDOUR.TrackMode.Normal, true):front()
	local proc = ARDOUR.LuaAPI.new_plugin(s, "Tessaron Ambit Plugin", ARDOUR.PluginType.VST3, "")
	A.check(not proc:isnil(), "Ardour cannot create the plug-in (did its scanner find the bundle?)")
	A.check(track:add_processor_by_index(proc, 0, nil, true) == 0, "Ardour cannot put the plug-in on the track")
	local ports = A.ports(proc)
	for label, value in pairs(A.kSetValues) do
		A.check(ARDOUR.LuaAPI.set_processor_param(proc, ports[label], value), "Ardour cannot set " .. label)
	end
	A.checkValues(proc, ports, function(label) return A.kSetValues[label] end, "set")
	A.check(s:save_state("", false, false, false, false, false) == 0, "Ardour cannot save the session")
end)
print("create: Ardour lists the ten parameters; all ten are set and the session is saved")
