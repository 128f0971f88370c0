// tessaron-host: loads a VST3 bundle as a host would and plays it without a sound card.

#include "host/EditorTour.h"
#include "host/HostedPlugin.h"
#include "host/PluginWindow.h"

#include <cstdio>
#include <optional>

namespace
{

// Printed by main for --help. The options here and the branches of parseCommandLine have to be
// kept in step by hand.
constexpr const char* kUsage = R"(Usage: tessaron-host [OPTION]... BUNDLE

Loads the VST3 plug-in in BUNDLE (a .vst3 folder) through JUCE's VST3 hosting and plays audio blocks
through it on a thread of its own, without a sound card.

Options:
  --seconds S          play S seconds of audio (default 2)
  --set NAME=VALUE@T   at T seconds set the parameter NAME to VALUE, normalised 0 to 1 (repeatable)
  --report             print each change of a parameter's value while playing, as NAME = TEXT
  --restore FILE       before playing, restore the instance from FILE: a state that --save wrote, or the
                       plug-in's own state bytes (its VST3 component state)
  --save FILE          save the instance's state to FILE after playing
  --parameters         print the parameters as the host sees them, then play
  --editor             show the plug-in's window while playing (needs a display)
  --until-closed       show the plug-in's window, and play on after S seconds until it is closed
  --step STEP          before playing, take STEP in the plug-in's window (repeatable; X11 only), one of
                         picture NAME   save the window as NAME.png in the --pictures folder
                         click X Y      click at X, Y of the window, then wait until it changes
                         type TEXT      type TEXT (printable ASCII), then wait until the window changes
                         key NAME       press the key NAME (Return, Escape, Tab...), then wait likewise
                         wait SECONDS   let the plug-in work for up to 60 seconds
                         play           start the audio and automation; later steps are taken while
                                        they play (without it they start after the last step)
  --steps FILE         take the steps in FILE, one to a line ('#' starts a comment line)
  --pictures FOLDER    where --step picture saves (default: the working folder)
  --help               show this text

The exit status is 0 when the plug-in loaded and played, 1 when it did not load, 2 for a bad command
line, 3 when a step failed.
)";

constexpr int kExitNotLoaded = 1;
// Also returned for faults that show only once the plug-in is loaded: an unknown parameter name, a
// state file that cannot be read, or one that cannot be written.
constexpr int kExitBadCommandLine = 2;
constexpr int kExitStepFailed = 3;

struct Options
{
    juce::File bundle;
    double seconds = 2.0;
    // The names can be looked up only in a loaded plug-in, so each point keeps parameterIndex 0
    // until run() resolves it.
    std::vector<std::pair<juce::String, host::AutomationPoint>> automation; ///< by parameter name
    std::vector<host::TourStep> steps;
    juce::File pictures = juce::File::getCurrentWorkingDirectory();
    std::optional<juce::File> restoreFrom;
    std::optional<juce::File> saveTo;
    bool listParameters = false;
    bool showEditor = false;
    bool untilClosed = false;
    bool report = false;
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

// Prints the parser's reason itself, so callers only pass the failure on. A step needs a window to
// act in, hence it turns the editor on as --editor would.
bool addStep(const juce::String& text, Options& options)
{
    juce::String error;
    auto step = host::parseTourStep(text, error);
    if (!step)
    {
        std::fprintf(stderr, "tessaron-host: %s\n", error.toRawUTF8());
        return false;
    }
    options.steps.push_back(*step);
    options.showEditor = true;
    return true;
}

/// The steps of `file`, one to a line; empty lines and lines that start with '#' are skipped.
bool readSteps(const juce::File& file, Options& options)
{
    if (!file.existsAsFile())
    {
        std::fprintf(stderr, "tessaron-host: cannot read the steps in %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    juce::StringArray lines;
    file.readLines(lines);
    // Trimming serves only the test for blank and comment lines; the parser gets the line as it
    // stands. The first bad line ends the reading.
    for (const juce::String& line : lines)
        if (line.trim().isNotEmpty() && !line.trim().startsWithChar('#') && !addStep(line, options))
            return false;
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
        // An option that wants a value but comes last matches none of its branches and falls
        // through to the message about unknown options and missing values.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--help" || argument == "-h")
        {
            // Returns at once, so help needs no bundle and whatever follows it is not looked at. A
            // wrong argument before it still wins.
            helpOnly = true;
            return options;
        }
        if (argument == "--parameters")
            options.listParameters = true;
        else if (argument == "--editor")
            options.showEditor = true;
        else if (argument == "--until-closed")
            options.showEditor = options.untilClosed = true;
        else if (argument == "--report")
            options.report = true;
        else if (argument == "--step" && hasValue)
        {
            if (!addStep(arguments[++i], options))
                return std::nullopt;
        }
        else if (argument == "--steps" && hasValue)
        {
            // getChildFile resolves a relative path against the working folder and takes an
            // absolute one as it is; the other paths are handled the same way.
            if (!readSteps(juce::File::getCurrentWorkingDirectory().getChildFile(arguments[++i]), options))
                return std::nullopt;
        }
        else if (argument == "--pictures" && hasValue)
            options.pictures = juce::File::getCurrentWorkingDirectory().getChildFile(arguments[++i]);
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
    // Written as a negation so that NaN is refused along with negative numbers, since every
    // comparison with NaN is false. Zero is allowed.
    if (!(options.seconds >= 0.0))
    {
        std::fprintf(stderr, "tessaron-host: --seconds wants a number of seconds\n");
        return std::nullopt;
    }
    return options;
}

// Writes one line per parameter with tabs between the fields; the groups are joined from the
// outermost inwards.
void printParameters(const host::HostedPlugin& plugin)
{
    for (const auto& parameter : plugin.describeParameters())
        std::printf("%d\t%s\t%s\t%s\tdefault %s\t[%s .. %s]\n", parameter.index, parameter.id.toRawUTF8(),
                    parameter.name.toRawUTF8(), parameter.groups.joinIntoString(" | ").toRawUTF8(),
                    parameter.textAtDefault.toRawUTF8(), parameter.textAtStart.toRawUTF8(),
                    parameter.textAtEnd.toRawUTF8());
}

/// Prints each change of a parameter's value that the host sees, from whichever side it came.
class ParameterReport
{
public:
    // The values at construction are the baseline, so a later printChanges reports only what
    // differs from them. The report refers to the instance's own parameter list and must not
    // outlive the instance.
    explicit ParameterReport(juce::AudioPluginInstance& instance) : mParameters(instance.getParameters())
    {
        for (auto* parameter : mParameters)
            mLastValues.push_back(parameter->getValue());
    }

    // Compares by polling: several changes between two calls print as one, and a value that has
    // returned to where it was prints nothing.
    void printChanges()
    {
        for (int i = 0; i < mParameters.size(); ++i)
        {
            const float value = mParameters[i]->getValue();
            if (value == mLastValues[size_t(i)])
                continue;
            mLastValues[size_t(i)] = value;
            std::printf("%s = %s\n", mParameters[i]->getName(1024).toRawUTF8(),
                        mParameters[i]->getText(value, 1024).toRawUTF8());
            // Output to a pipe is buffered, so without this a reader would see the changes late.
            std::fflush(stdout);
        }
    }

private:
    const juce::Array<juce::AudioProcessorParameter*>& mParameters;
    std::vector<float> mLastValues;
};

/// Runs the message loop while audio plays, so that the plug-in's message-thread work is done. The steps are taken
/// before the audio starts, unless one of them starts it; it then plays for the seconds asked from that step on.
/// False when a step failed.
bool play(host::HostedPlugin& plugin, std::vector<host::AutomationPoint> automation, const Options& options)
{
    // Declared before the player, so it is destroyed after it: on every return the audio thread
    // ends before the editor goes.
    std::unique_ptr<host::PluginWindow> window;
    if (options.showEditor && (window = host::PluginWindow::show(plugin)) == nullptr)
        std::printf("The plug-in has no window.\n");

    std::optional<ParameterReport> report;
    if (options.report)
        report.emplace(plugin.instance());

    // Constructing the player starts nothing; the thread begins in startPlaying.
    host::AudioPlayer player(plugin, std::move(automation));
    double endMillis = 0.0;
    // May be called again without effect, which lets a play step and the call after the tour share
    // it. endMillis serves as the flag: 0 means that the audio has not started.
    const std::function<void()> startPlaying = [&]
    {
        if (endMillis > 0.0)
            return;
        player.start();
        // The seconds run from here, also through the steps that follow a play step. With
        // --seconds 2 and 5 s of such steps, the time is already over when the tour ends, and the
        // loop below does not run unless --until-closed holds it open.
        endMillis = juce::Time::getMillisecondCounterHiRes() + options.seconds * 1000.0;
    };
    if (!options.steps.empty())
    {
        juce::String error;
        // The test for a window comes first, as runTour needs one to refer to. The message below
        // repeats the test because `error` is empty in that case.
        if (window == nullptr || !host::runTour(*window, options.steps, options.pictures, startPlaying, error))
        {
            std::fprintf(stderr, "tessaron-host: %s\n",
                         window == nullptr ? "the plug-in shows no window to take steps in" : error.toRawUTF8());
            return false;
        }
    }

    startPlaying();
    // A closed window ends playing even before the time is up. Without a window --until-closed has
    // no effect, as nothing could be closed, and the time alone decides.
    const auto playing = [&]
    {
        if (window != nullptr && window->isClosed())
            return false;
        return juce::Time::getMillisecondCounterHiRes() < endMillis || (options.untilClosed && window != nullptr);
    };
    while (playing())
    {
        // Short turns of 20 ms let the end, a closed window and parameter changes be noticed soon;
        // 2 s of audio take about 100 of them.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        if (report)
            report->printChanges();
    }
    // Stopping first makes the count final. With blocks of 512 at 48000 Hz, 188 blocks are printed
    // as 2.01 s.
    player.stop();
    std::printf("Played %d blocks (%.2f s).\n", player.getNumBlocksPlayed(), player.getSecondsPlayed());
    return true;
}

// The order matters: names are resolved before anything is restored or played, the state is
// restored before the instance is prepared, and saving comes last so that it holds what playing
// changed.
int run(const Options& options)
{
    juce::String error;
    auto plugin = host::HostedPlugin::load(options.bundle, error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "tessaron-host: %s\n", error.toRawUTF8());
        return kExitNotLoaded;
    }
    std::printf("Loaded %s.\n", plugin->instance().getName().toRawUTF8());
    std::fflush(stdout); // a script that waits for the instance reads this while the host plays
    if (options.listParameters)
        printParameters(*plugin);

    std::vector<host::AutomationPoint> automation;
    for (const auto& [name, point] : options.automation)
    {
        // A copy, because the options are const; only the index is filled in.
        host::AutomationPoint resolved = point;
        resolved.parameterIndex = plugin->findParameter(name);
        if (resolved.parameterIndex < 0)
        {
            std::fprintf(stderr, "tessaron-host: the plug-in has no parameter named %s\n", name.toRawUTF8());
            return kExitBadCommandLine;
        }
        automation.push_back(resolved);
    }

    if (options.restoreFrom)
    {
        juce::MemoryBlock state;
        if (!options.restoreFrom->loadFileAsData(state))
        {
            std::fprintf(stderr, "tessaron-host: cannot read %s\n", options.restoreFrom->getFullPathName().toRawUTF8());
            return kExitBadCommandLine;
        }
        // The file may hold either form, and the content decides, not the file's name. Bytes that
        // are not in the host's form go to the plug-in as its own state.
        if (host::HostedPlugin::isHostState(state))
            plugin->restoreState(state);
        else
            plugin->restorePluginState(state);
    }

    plugin->prepare();
    // A failed step returns before saving, so an existing --save file stays as it was.
    if (!play(*plugin, std::move(automation), options))
        return kExitStepFailed;

    if (options.saveTo)
    {
        // play() has returned, so the audio thread has stopped and the window is gone when the
        // state is taken.
        const juce::MemoryBlock state = plugin->saveState();
        if (!options.saveTo->replaceWithData(state.getData(), state.getSize()))
        {
            std::fprintf(stderr, "tessaron-host: cannot write %s\n", options.saveTo->getFullPathName().toRawUTF8());
            return kExitBadCommandLine;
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
    // Asked before `options` is, because help returns options too, possibly without a bundle.
    if (helpOnly)
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!options)
        return kExitBadCommandLine;

    // Made after parsing, so help and a bad command line do not start JUCE's GUI. It outlives
    // run(), and with it the plug-in and its window, which need the message manager until they are
    // destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    return run(*options);
}
