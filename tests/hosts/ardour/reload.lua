-- reload.lua FOLDER NAME: session NAME in FOLDER, loaded again, with no system to follow. The plug-in's state, saved
-- again into a snapshot, must be the bytes that the session held. Its state holds no host values, which follow the
-- processor once the plug-in is connected: restored, it has Ardour read its parameters again, and the ten read their
-- defaults.
local A = dofile(debug.getinfo(1, "S").source:match("^@(.*)/") .. "/session.lua")
local folder, name = arg[1], arg[2]

A.startEngine()
A.withSession(load_session(folder, name), function(s)
	local _, proc = A.findPlugin(s)
	local ports = A.ports(proc)
	A.checkValues(proc, ports, function(label) return A.defaultValue(proc, ports[label]) end, "reloaded")
	A.check(s:save_state("again", false, false, false, false, false) == 0, "Ardour cannot save the session again")
end)
A.sameState(A.savedState(folder .. "/" .. name .. ".ardour"), A.savedState(folder .. "/again.ardour"),
	"the plug-in's state saved again")
print("reload: the plug-in's state comes back byte for byte, and the ten parameters read their defaults")
