// tessaron-host: loads a VST3 bundle as a host would and plays it without a sound card.

#include "host/HostedPlugin.h"

#include <cstdio>
#include <optional>

namespace
{

constexpr const char* kUsage = R"(Usage: tessaron-host [OPTION]... BUNDLE

Loads the VST3 plug-in in BUNDLE (a .vst3 folder) through JUCE's VST3 hosting and plays audio blocks
through it on a thread of its own, without a sound card.

Options:
  --seconds S          play S seconds of audio (default 2)
  --set NAME=VALUE@T   at T seconds set the parameter NAME to VALUE, normalised 0 to 1 (repeatable)
  --restore FILE       restore the instance from a state saved before, before playing
  --save FILE          save the instance's state to FILE after playing
  --parameters         print the parameters as the host sees them, then play
  --editor             show the plug-in's window while playing (needs a display)
  --help               show this text

The exit status is 0 when the plug-in loaded and played, 1 when it did not load, 2 for a bad command line.
)";

struct Options
{
    juce::File bundle;
    double seconds = 2.0;
    std::vector<std::pair<juce::String, host::AutomationPoint>> automation; ///< by parameter name
    std::optional<juce::File> restoreFrom;
    std::optional<juce::File> saveTo;
    bool listParameters = false;
    bool showEditor = false;
};

bool parseAutomation(const juce::String& text, Options& options)
{
    const int equals = text.indexOfChar('=');
    const int at = text.lastIndexOfChar('@');
    if (equals <= 0 || at <= equals + 1 || at == text.length() - 1)
        return false;
    host::AutomationPoint point;
    point.normalisedValue = text.substring(equals + 1, at).getFloatValue();
    point.seconds = text.substring(at + 1).getDoubleValue();
    if (point.normalisedValue < 0.0f || point.normalisedValue > 1.0f || point.seconds < 0.0)
        return false;
    options.automation.emplace_back(text.substring(0, equals), point);
    return true;
}

/// The options, or none after printing why they are wrong.
std::optional<Options> parseCommandLine(const juce::StringArray& arguments, bool& helpOnly)
{
    Options options;
    helpOnly = false;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const juce::String& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--help" || argument == "-h")
        {
            helpOnly = true;
            return options;
        }
        if (argument == "--parameters")
            options.listParameters = true;
        else if (argument == "--editor")
            options.showEditor = true;
        else if (argument == "--seconds" && hasValue)
            options.seconds = arguments[++i].getDoubleValue();
        else if (argument == "--set" && hasValue)
        {
            if (!parseAutomation(arguments[++i], options))
            {
                std::fprintf(stderr, "tessaron-host: --set wants NAME=VALUE@SECONDS with VALUE from 0 to 1\n");
                return std::nullopt;
            }
        }
        else if (argument == "--restore" && hasValue)
            options.restoreFrom = juce::File::getCurrentWorkingDirectory().getChildFile(arguments[++i]);
        else if (argument == "--save" && hasValue)
            options.saveTo = juce::File::getCurrentWorkingDirectory().getChildFile(arguments[++i]);
        else if (argument.startsWith("-"))
        {
            std::fprintf(stderr, "tessaron-host: unknown option or missing value: %s\n", argument.toRawUTF8());
            return std::nullopt;
        }
        else if (options.bundle == juce::File())
            options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argument);
        else
        {
            std::fprintf(stderr, "tessaron-host: one bundle only\n");
            return std::nullopt;
        }
    }
    if (options.bundle == juce::File())
    {
        std::fprintf(stderr, "tessaron-host: no bundle given (see --help)\n");
        return std::nullopt;
    }
    if (!(options.seconds >= 0.0))
    {
        std::fprintf(stderr, "tessaron-host: --seconds wants a number of seconds\n");
        return std::nullopt;
    }
    return options;
}

void printParameters(const host::HostedPlugin& plugin)
{
    for (const auto& parameter : plugin.describeParameters())
        std::printf("%d\t%s\t%s\t%s\tdefault %s\t[%s .. %s]\n", parameter.index, parameter.id.toRawUTF8(),
                    parameter.name.toRawUTF8(), parameter.groups.joinIntoString(" | ").toRawUTF8(),
                    parameter.textAtDefault.toRawUTF8(), parameter.textAtStart.toRawUTF8(),
                    parameter.textAtEnd.toRawUTF8());
}

/// Runs the message loop while audio plays, so that the plug-in's message-thread work is done.
void play(host::HostedPlugin& plugin, std::vector<host::AutomationPoint> automation, double seconds, bool showEditor)
{
    std::unique_ptr<juce::DocumentWindow> window;
    if (showEditor && plugin.instance().hasEditor())
    {
        if (auto* editor = plugin.instance().createEditorIfNeeded())
        {
            window = std::make_unique<juce::DocumentWindow>(plugin.instance().getName(), juce::Colours::black,
                                                            juce::DocumentWindow::closeButton);
            window->setContentNonOwned(editor, true);
            window->setUsingNativeTitleBar(true);
            window->setVisible(true);
        }
    }
    else if (showEditor)
    {
        std::printf("The plug-in has no window.\n");
    }

    host::AudioPlayer player(plugin, std::move(automation));
    player.start();
    const double endMillis = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < endMillis)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    player.stop();

    if (window != nullptr)
    {
        window->clearContentComponent();
        window.reset();
        plugin.instance().editorBeingDeleted(plugin.instance().getActiveEditor());
    }
    std::printf("Played %d blocks (%.2f s).\n", player.getNumBlocksPlayed(), player.getSecondsPlayed());
}

int run(const Options& options)
{
    juce::String error;
    auto plugin = host::HostedPlugin::load(options.bundle, error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "tessaron-host: %s\n", error.toRawUTF8());
        return 1;
    }
    std::printf("Loaded %s.\n", plugin->instance().getName().toRawUTF8());
    if (options.listParameters)
        printParameters(*plugin);

    std::vector<host::AutomationPoint> automation;
    for (const auto& [name, point] : options.automation)
    {
        host::AutomationPoint resolved = point;
        resolved.parameterIndex = plugin->findParameter(name);
        if (resolved.parameterIndex < 0)
        {
            std::fprintf(stderr, "tessaron-host: the plug-in has no parameter named %s\n", name.toRawUTF8());
            return 2;
        }
        automation.push_back(resolved);
    }

    if (options.restoreFrom)
    {
        juce::MemoryBlock state;
        if (!options.restoreFrom->loadFileAsData(state))
        {
            std::fprintf(stderr, "tessaron-host: cannot read %s\n", options.restoreFrom->getFullPathName().toRawUTF8());
            return 2;
        }
        plugin->restoreState(state);
    }

    plugin->prepare();
    play(*plugin, std::move(automation), options.seconds, options.showEditor);

    if (options.saveTo)
    {
        const juce::MemoryBlock state = plugin->saveState();
        if (!options.saveTo->replaceWithData(state.getData(), state.getSize()))
        {
            std::fprintf(stderr, "tessaron-host: cannot write %s\n", options.saveTo->getFullPathName().toRawUTF8());
            return 2;
        }
        std::printf("Saved %llu bytes of state.\n", static_cast<unsigned long long>(state.getSize()));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    bool helpOnly = false;
    const auto options = parseCommandLine(arguments, helpOnly);
    if (helpOnly)
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!options)
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    return run(*options);
}
