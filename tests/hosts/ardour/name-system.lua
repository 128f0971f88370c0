-- name-system.lua FILE SYSTEM CHANNEL: writes into session file FILE the plug-in's state that names SYSTEM and follows
-- CHANNEL (as the wire counts), as the plug-in's window would have saved it after a click on SYSTEM.
local A = dofile(debug.getinfo(1, "S").source:match("^@(.*)/") .. "/session.lua")
local file, system, channel = arg[1], arg[2], math.tointeger(arg[3])
A.check(file and system and channel, "usage: name-system.lua FILE SYSTEM CHANNEL")
A.replaceState(file, A.stateNaming(system, channel))
print(string.format("name-system: the plug-in's state in the session names \"%s\" and channel %d", system, channel + 1))
