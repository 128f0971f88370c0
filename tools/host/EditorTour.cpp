/*
 * Parses lines of text into steps and plays them, in order, against a live plug-in window. Input
 * goes in through a screen robot and the outcome is judged only from captured pixels, so the
 * window needs no hooks of its own. A tour first waits until the window has drawn something; after
 * each click, text or key it waits for the picture to change and then to come to rest, so that the
 * next step meets a finished window. The first failure stops the tour and leaves its reason in the
 * caller's error string.
 */
#include "host/EditorTour.h"

#include "host/ScreenRobot.h"

namespace host
{

namespace
{

constexpr double kLongestWaitSeconds = 60.0;
constexpr int kPollMillis = 50;
/// How long a window may take to show itself, and to show a change after input.
constexpr int kShowMillis = 10000;
constexpr int kChangeMillis = 5000;
/// A change has been drawn when the window then stays the same for this long (longer than a caret's blink), or at
/// the latest after the second bound.
constexpr int kStillMillis = 400;
constexpr int kSettleMillis = 3000;

// Accepts plain digits only, so a sign or a decimal point fails. Five digits at most keep the
// value, up to 99999, well inside an int. On failure `number` is left as it was.
bool readCount(const juce::String& word, int& number)
{
    if (word.isEmpty() || word.length() > 5 || !word.containsOnly("0123456789"))
        return false;
    number = word.getIntValue();
    return true;
}

// Waits by running the message loop rather than sleeping: the window lives on this same thread and
// could neither paint nor handle input during a sleep. Call it on the message thread.
void pump(int millis)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(millis);
}

/// Where `window` is on the display, in the display's pixels.
juce::Rectangle<int> displayArea(juce::Component& window)
{
    const juce::Rectangle<int> area = window.getScreenBounds();
    double scale = 1.0;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(area))
        scale = display->scale;
    return (area.toDouble() * scale).toNearestInt();
}

// The bounds come first, so a resized window counts as changed and the loops read only pixels that
// both images have.
bool sameImage(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// An invalid image counts as one colour, so a failed capture reads as a window that has not drawn
// yet.
bool isOneColour(const juce::Image& image)
{
    if (!image.isValid())
        return true;
    const juce::Colour first = image.getPixelAt(0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) != first)
                return false;
    return true;
}

// Tests the condition before the clock, so a condition that already holds returns at once, without
// pumping. The wait can overrun the timeout by about one poll plus the time the condition itself
// takes.
template <typename Condition>
bool pumpUntil(Condition done, int timeoutMillis)
{
    const double deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMillis;
    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        pump(kPollMillis);
    }
    return true;
}

class Tour
{
public:
    Tour(juce::Component& window, ScreenRobot& robot, const juce::File& pictures, const std::function<void()>& play)
        : mWindow(window), mRobot(robot), mPictures(pictures), mPlay(play)
    {
    }

    bool waitUntilShown(juce::String& error)
    {
        // The capture is made only once the window is showing. A uniform picture is taken for a
        // window that has not painted its content.
        if (pumpUntil([this] { return mWindow.isShowing() && !isOneColour(capture()); }, kShowMillis))
        {
            settle();
            return true;
        }
        error = "the plug-in's window did not show within " + juce::String(kShowMillis / 1000) + " s";
        return false;
    }

    bool take(const TourStep& step, juce::String& error)
    {
        switch (step.action)
        {
            case TourStep::Action::picture: return savePicture(step.text, error);
            case TourStep::Action::wait: pump(juce::roundToInt(step.seconds * 1000.0)); return true;
            case TourStep::Action::play:
                // Without a callback the step still succeeds. Unlike input, play does not wait for
                // the window to change.
                if (mPlay)
                    mPlay();
                return true;
            case TourStep::Action::click:
            case TourStep::Action::type:
            case TourStep::Action::key: return giveInput(step, error);
        }
        return false;
    }

private:
    juce::Image capture() { return mRobot.capture(displayArea(mWindow)); }

    bool savePicture(const juce::String& name, juce::String& error)
    {
        const juce::Image image = capture();
        const juce::File file = mPictures.getChildFile(name + ".png");
        // A JUCE file stream opens an existing file at its end, so without the deletion a new
        // picture would be appended to the old one.
        file.deleteFile();
        juce::FileOutputStream stream(file);
        if (!image.isValid() || !stream.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, stream))
        {
            error = "cannot save the picture " + file.getFullPathName();
            return false;
        }
        std::printf("Saved a picture of the plug-in's window: %s\n", file.getFullPathName().toRawUTF8());
        return true;
    }

    bool giveInput(const TourStep& step, juce::String& error)
    {
        // Must come before the input; a later capture might already hold the change, and the wait
        // below would then time out.
        const juce::Image before = capture();
        bool given = false;
        if (step.action == TourStep::Action::click)
        {
            const juce::Rectangle<int> area = displayArea(mWindow);
            // Step positions count in the window's own units. A window 400 wide that covers 600
            // display pixels gives 1.5, so a click at (100, 40) lands 150 right of and 60 below
            // its top left corner.
            const double scale = mWindow.getWidth() > 0 ? double(area.getWidth()) / mWindow.getWidth() : 1.0;
            given = mRobot.click(area.getPosition() + (step.position.toDouble() * scale).roundToInt());
        }
        else if (step.action == TourStep::Action::type)
            given = mRobot.type(step.text);
        else
            given = mRobot.pressKey(step.text);
        if (!given)
        {
            error = "the display did not take '" + step.written + "'";
            return false;
        }
        if (!pumpUntil([&] { return !sameImage(before, capture()); }, kChangeMillis))
        {
            error = "the plug-in's window did not change after '" + step.written + "'";
            return false;
        }
        settle();
        return true;
    }

    // Each change restarts the still period: if the last one is seen at 200 ms, this returns at
    // the first poll from 600 ms on. Running into the upper bound is no error, so a window that
    // keeps animating cannot fail a step.
    void settle()
    {
        juce::Image last = capture();
        double stillSince = juce::Time::getMillisecondCounterHiRes();
        (void)pumpUntil(
            [&]
            {
                juce::Image now = capture();
                const double time = juce::Time::getMillisecondCounterHiRes();
                if (!sameImage(last, now))
                {
                    last = now;
                    stillSince = time;
                }
                return time - stillSince >= kStillMillis;
            },
            kSettleMillis);
    }

    juce::Component& mWindow;
    ScreenRobot& mRobot;
    juce::File mPictures;
    // A reference, like the window and the robot: the caller's function must outlive the tour.
    const std::function<void()>& mPlay;
};

} // namespace

std::optional<TourStep> parseTourStep(const juce::String& text, juce::String& error)
{
    TourStep step;
    step.written = text.trim();
    // Without a space the verb is the whole text and the rest is empty, which is how a bare "play"
    // gets through.
    const juce::String verb = step.written.upToFirstOccurrenceOf(" ", false, false);
    const juce::String rest = step.written.fromFirstOccurrenceOf(" ", false, false).trim();
    juce::StringArray words;
    words.addTokens(rest, " ", "");
    words.removeEmptyStrings();

    // With no dot or slash allowed, the name stays a single file directly inside the pictures
    // folder.
    if (verb == "picture" && words.size() == 1 &&
        rest.containsOnly("abcdefghijklmnopqrstuvwxyz"
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"))
    {
        step.action = TourStep::Action::picture;
        step.text = rest;
        return step;
    }
    if (verb == "click" && words.size() == 2 && readCount(words[0], step.position.x) &&
        readCount(words[1], step.position.y))
    {
        step.action = TourStep::Action::click;
        return step;
    }
    const auto isPrintableAscii = [](const juce::String& typed)
    {
        for (const juce::juce_wchar character : typed)
            if (character < 0x20 || character > 0x7e)
                return false;
        return true;
    };
    if (verb == "type" && rest.isNotEmpty() && isPrintableAscii(rest))
    {
        step.action = TourStep::Action::type;
        // Taken from the rest, not from the words, so repeated spaces inside the text survive.
        step.text = rest;
        return step;
    }
    // Any single word passes here; a name the robot refuses fails only when the step is played.
    if (verb == "key" && words.size() == 1)
    {
        step.action = TourStep::Action::key;
        step.text = rest;
        return step;
    }
    if (verb == "play" && words.isEmpty())
    {
        step.action = TourStep::Action::play;
        return step;
    }
    if (verb == "wait" && words.size() == 1 && rest.containsOnly("0123456789."))
    {
        step.action = TourStep::Action::wait;
        step.seconds = rest.getDoubleValue();
        // A longer wait, such as 61, falls through to the error below; exactly 60 is accepted.
        if (step.seconds <= kLongestWaitSeconds)
            return step;
    }
    error = "cannot take the step '" + step.written +
            "': picture NAME, click X Y, type TEXT (printable ASCII), key NAME, wait SECONDS (at most 60) or play";
    return std::nullopt;
}

bool runTour(juce::Component& window, const std::vector<TourStep>& steps, const juce::File& pictures,
             const std::function<void()>& play, juce::String& error)
{
    auto robot = ScreenRobot::open(error);
    if (robot == nullptr)
        return false;
    if (!pictures.createDirectory())
    {
        error = "cannot create the folder " + pictures.getFullPathName();
        return false;
    }
    Tour tour(window, *robot, pictures, play);
    if (!tour.waitUntilShown(error))
        return false;
    for (const TourStep& step : steps)
        if (!tour.take(step, error))
            return false;
    return true;
}

} // namespace host
