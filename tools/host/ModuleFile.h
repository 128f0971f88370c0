#pragma once

#include <juce_core/juce_core.h>

/// Where a VST3 bundle keeps the module (the shared library) of this platform, and why a module does not load.
/// JUCE's VST3 hosting says only that a plug-in did not load; these give a host the reason to show.
///
/// Each exists once per platform, in posix/ and windows/. Any thread; `whyModuleDoesNotLoad` loads the module and
/// unloads it again, so it runs the module's static constructors and destructors.
namespace host
{

/// The module inside `bundle` (a .vst3 folder): Contents/<machine>-linux/<name>.so on Linux,
/// Contents/x86_64-win/<name>.vst3 on Windows. A .vst3 that is a file is itself the module, as older Windows
/// plug-ins are installed. The file need not exist.
juce::File moduleFileOf(const juce::File& bundle);

/// What JUCE's VST3 hosting takes to scan and create the plug-ins of `bundle`: the bundle itself on Linux, its
/// module on Windows, where JUCE opens the path it is given as the library.
juce::String vst3HostingPath(const juce::File& bundle);

/// Empty when `module` loads and exports the VST3 factory function; otherwise what the system's loader said, or
/// that the function is missing.
juce::String whyModuleDoesNotLoad(const juce::File& module);

} // namespace host
