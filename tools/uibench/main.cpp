// tarn-uibench: what the editor's frames cost JUCE's software renderer. Each frame runs the
// editor's timer tick (or a knob, microphone or size step), then paints off-screen, at display
// scale 1 and 1.5, just the region the editor marked for repainting, as a window's peer would.
// Prints the median milliseconds per frame; no display is needed.
//
//   tarn-uibench [--frames N] [--unit NAME] [--scale 1|1.5] [--json FILE]

#include "core/PluginProcessor.h"
#include "plugin/PluginEntry.h"
#include "tools/signals/GuitarSignal.h"
#include "tools/uibench/DirtyRegion.h"
#include "ui/PluginEditor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using tarn::uibench::DirtyRegion;

/** Paints region (editor coordinates) of the editor into target, whose pixels are the editor's
    scaled by scale, as the Linux peer does: device rectangles cleared, clipped to them, scaled
    by the display's factor. Returns milliseconds. */
double paintRegion (juce::Component& editor, juce::Image& target, const juce::RectangleList<int>& region, float scale)
{
    juce::RectangleList<int> device;

    for (const auto& r : region)
        device.add ((r.toFloat() * scale).getSmallestIntegerContainer());

    device.clipTo (target.getBounds());

    if (device.isEmpty())
        return 0.0;

    const auto start = Clock::now();

    for (const auto& r : device)
        target.clear (r);

    {
        juce::LowLevelGraphicsSoftwareRenderer context (target, {}, device);
        context.addTransform (juce::AffineTransform::scale (scale));
        juce::Graphics g (context);
        editor.paintEntireComponent (g, true);
    }

    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downAt, bool buttonDown)
{
    static juce::int64 clock = 1'000'000;
    const juce::Time now (++clock);
    return {juce::Desktop::getInstance().getMainMouseSource(), position,
            buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, 1, position != downAt};
}

/** A unit: begin puts the editor into its state, step makes one frame's change (a tick, a knob
    step, ...), end puts things back. paintAll paints the whole editor instead of its dirty
    region. */
struct Unit
{
    const char* name;
    std::function<void()> begin;
    std::function<void (int)> step;
    std::function<void()> end;
    bool paintAll = false;
    int maxFrames = 0; // 0: as many as asked for
};

class UiBench
{
public:
    UiBench (TarnAudioProcessor& p, TarnAudioProcessorEditor& e)
        : processor (p), editor (e), dirty (new DirtyRegion (e))
    {
        editor.setCachedComponentImage (dirty); // the editor owns it
    }

    /** The editor's tick, with the engine's read-outs of a riff being played fed in first when
        playing: levels, pick attacks, the gate and the compressor, 33 ms of signal per tick. */
    void tick()
    {
        auto& readouts = processor.getReadouts();

        if (playing)
        {
            constexpr double rate = 48000.0;
            constexpr long long samplesPerTick = 1584;
            const auto first = signalTick * samplesPerTick;
            float peak = 0.0f;

            for (long long i = first; i < first + samplesPerTick; ++i)
                peak = std::max (peak, std::abs (tarn::signals::guitarSample (i, rate)));

            // A note starts every 250 ms (12000 samples).
            const bool attack = first / 12000 != (first + samplesPerTick - 1) / 12000 || first % 12000 == 0;
            const auto out = std::min (0.9f, 2.5f * peak);

            readouts.inputLevel = peak;
            readouts.outputLevel = out;
            readouts.activityLevel = out;
            readouts.gateOpen = peak > 0.01f;
            readouts.compGainReductionDb = juce::jlimit (0.0f, 12.0f, 20.0f * std::log10 (std::max (peak, 1.0e-6f) / 0.05f));

            if (attack)
                readouts.pickCounter.fetch_add (1);

            ++signalTick;
        }
        else
        {
            readouts.inputLevel = 0.0f;
            readouts.outputLevel = 0.0f;
            readouts.activityLevel = 0.0f;
            readouts.gateOpen = false;
            readouts.compGainReductionDb = 0.0f;
        }

        editor.timerCallback();
    }

    /** Ticks without painting, as while the editor was not looked at. */
    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            tick();
    }

    void setParameter (const char* id, float normalised)
    {
        if (auto* param = processor.getParameterTree().getParameter (id))
            param->setValueNotifyingHost (normalised);
    }

    double run (const Unit& unit, float displayScale, int frames, int warmUp)
    {
        scale = displayScale;
        unit.begin();
        paintFrame (true); // what the screen shows when the unit starts

        const auto total = unit.maxFrames > 0 ? std::min (frames, unit.maxFrames) : frames;
        const auto warm = unit.maxFrames > 0 ? 1 : warmUp;
        std::vector<double> times;

        for (int i = 0; i < warm + total; ++i)
        {
            unit.step (i);
            const auto ms = paintFrame (unit.paintAll);

            if (i >= warm)
                times.push_back (ms);
        }

        unit.end();
        paintFrame (true);
        return median (times);
    }

    /** Paints the dirty region, or everything, at the display scale of the unit running. */
    double paintFrame (bool all)
    {
        auto region = dirty->take();

        if (all)
            region = juce::RectangleList<int> (editor.getLocalBounds());

        const auto w = juce::roundToInt ((float) editor.getWidth() * scale);
        const auto h = juce::roundToInt ((float) editor.getHeight() * scale);

        if (!target.isValid() || target.getWidth() != w || target.getHeight() != h)
            target = juce::Image (juce::Image::ARGB, w, h, true);

        return paintRegion (editor, target, region, scale);
    }

    TarnAudioProcessor& processor;
    TarnAudioProcessorEditor& editor;
    DirtyRegion* dirty;
    juce::Image target;
    float scale = 1.0f;
    bool playing = false;
    long long signalTick = 0;
};

std::vector<Unit> makeUnits (UiBench& bench)
{
    auto& editor = bench.editor;
    auto& processor = bench.processor;
    auto& amp = dynamic_cast<tarn::ui::AmpPage&> (editor.getPage (TarnAudioProcessorEditor::ampPageIndex));
    auto& cab = dynamic_cast<tarn::ui::CabPage&> (editor.getPage (TarnAudioProcessorEditor::cabPageIndex));
    auto& b = bench;

    const auto showAmp = [&b, &editor] (bool playing)
    {
        editor.showPage (TarnAudioProcessorEditor::ampPageIndex);
        b.playing = playing;
        // Lit up by 60 ticks of playing; a silent amp takes a few hundred to go dark and still.
        b.ticks (playing ? 60 : 600);
    };
    const auto nothing = [] {};
    const auto oneTick = [&b] (int)
    { b.tick(); };

    std::vector<Unit> units;

    units.push_back ({"ui AMP playing", [=]
                      { showAmp (true); },
                      oneTick, [&b]
                      { b.playing = false; }});
    units.push_back ({"ui AMP silent", [=]
                      { showAmp (false); },
                      oneTick, nothing});

    units.push_back ({"ui AMP knob drag",
                      [=, &amp]
                      {
                          showAmp (false);
                          auto& knob = amp.getKnob (0);
                          knob.mouseEnter (mouseEventAt (knob, knob.getLocalBounds().getCentre().toFloat(), {}, false));
                      },
                      [&b, &amp] (int i)
                      {
                          // Back and forth over 3.0 .. 4.9 in steps of 0.1, then the tick.
                          const auto n = i % 38;
                          amp.getKnob (0).setValue (3.0 + 0.1 * (n < 19 ? n : 38 - n), juce::sendNotificationSync);
                          b.tick();
                      },
                      [&amp, &processor]
                      {
                          auto& knob = amp.getKnob (0);
                          knob.mouseExit (mouseEventAt (knob, {-10.0f, -10.0f}, {}, false));
                          if (auto* gain = processor.getParameterTree().getParameter ("gain"))
                              gain->setValueNotifyingHost (gain->getDefaultValue());
                      }});

    units.push_back ({"ui POST delay on",
                      [&b, &editor]
                      {
                          editor.showPage (TarnAudioProcessorEditor::postPageIndex);
                          b.setParameter ("delayOn", 1.0f);
                          b.ticks (150); // the footswitch glides on and the reels reach full speed
                      },
                      oneTick,
                      [&b]
                      {
                          b.setParameter ("delayOn", 0.0f);
                          b.ticks (150);
                      }});

    // The microphone is held and dragged along its own direction over the miked speaker's cone,
    // back and forth, one step per frame.
    const auto micTarget = [&cab, &processor] (int i)
    {
        auto& slot = cab.getSlot (0);
        const auto enclosure = juce::roundToInt (processor.getParameterTree().getRawParameterValue ("cabinet")->load());
        const auto geo = slot.frontGeometry (enclosure);
        const auto n = i % 40;
        const auto radii = 0.2f + 0.03f * (float) (n < 20 ? n : 40 - n);
        return geo.mikedSpeaker + juce::Point<float> (0.8f, -0.6f) * (radii * 0.5f * geo.speakerDiameter);
    };
    auto downAt = std::make_shared<juce::Point<float>>();

    units.push_back ({"ui CAB mic drag",
                      [&b, &editor, &cab, downAt]
                      {
                          editor.showPage (TarnAudioProcessorEditor::cabPageIndex);
                          b.setParameter ("cabMode", 0.0f);
                          b.ticks (10);
                          auto& slot = cab.getSlot (0);
                          *downAt = slot.frontMicCentre();
                          slot.mouseDown (mouseEventAt (slot, *downAt, *downAt, true));
                      },
                      [&b, &cab, downAt, micTarget] (int i)
                      {
                          auto& slot = cab.getSlot (0);
                          slot.mouseDrag (mouseEventAt (slot, micTarget (i), *downAt, true));
                          b.tick();
                      },
                      [&b, &cab, &processor, downAt]
                      {
                          auto& slot = cab.getSlot (0);
                          slot.mouseUp (mouseEventAt (slot, slot.frontMicCentre(), *downAt, false));
                          if (auto* position = processor.getParameterTree().getParameter ("micPos"))
                              position->setValueNotifyingHost (position->getDefaultValue());
                          b.ticks (2);
                      }});

    // A drag of the window's corner: a few pixels wider (and half that taller) every frame,
    // each step painted in full, on the amp page at rest.
    units.push_back ({"ui resize step",
                      [=]
                      { showAmp (false); },
                      [&b, &editor] (int i)
                      {
                          const auto width = 1600 + 4 * (i % 100 + 1);
                          editor.setSize (width, width / 2);
                          b.tick();
                      },
                      [&b, &editor]
                      {
                          editor.setSize (TarnAudioProcessorEditor::referenceWidth, TarnAudioProcessorEditor::referenceHeight);
                          juce::Thread::sleep (400);
                          b.ticks (1);
                      },
                      true});

    // The frame after a resize has come to rest: the step is painted, then the editor's tick
    // comes once the size has stayed put for 400 ms, and what it marks is timed.
    units.push_back ({"ui resize settle",
                      [=]
                      { showAmp (false); },
                      [&b, &editor] (int i)
                      {
                          const auto width = i % 2 == 0 ? 1608 : 1600;
                          editor.setSize (width, width / 2);
                          b.tick();
                          b.paintFrame (true);
                          juce::Thread::sleep (400);
                          b.tick();
                      },
                      [&editor]
                      {
                          editor.setSize (TarnAudioProcessorEditor::referenceWidth, TarnAudioProcessorEditor::referenceHeight);
                      },
                      false,
                      6});

    units.push_back ({"ui manual open playing",
                      [&b, &editor]
                      {
                          editor.showPage (TarnAudioProcessorEditor::ampPageIndex);
                          editor.showHelp (true);
                          b.playing = true;
                          b.ticks (60);
                      },
                      oneTick,
                      [&b, &editor]
                      {
                          b.playing = false;
                          editor.showHelp (false);
                      }});

    return units;
}

struct Row
{
    juce::String unit;
    float scale;
    double ms;
};

juce::String toJson (const std::vector<Row>& rows)
{
    juce::StringArray lines;

    for (const auto& r : rows)
        lines.add ("    {\"unit\": \"" + r.unit + "\", \"scale\": " + juce::String (r.scale, 1) + ", \"ms\": " + juce::String (r.ms, 3) + "}");

    return "{\n  \"rows\": [\n" + lines.joinIntoString (",\n") + "\n  ]\n}\n";
}
} // namespace

int main (int argc, char* argv[])
{
    juce::File jsonFile;
    juce::String onlyUnit;
    int frames = 60;
    float onlyScale = 0.0f;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);

        if (a == "--json" && i + 1 < argc)
            jsonFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (a == "--unit" && i + 1 < argc)
            onlyUnit = argv[++i];
        else if (a == "--frames" && i + 1 < argc)
            frames = std::max (1, juce::String (argv[++i]).getIntValue());
        else if (a == "--scale" && i + 1 < argc)
            onlyScale = juce::String (argv[++i]).getFloatValue();
        else
        {
            std::fprintf (stderr, "usage: tarn-uibench [--frames N] [--unit NAME] [--scale 1|1.5] [--json FILE]\n");
            return 2;
        }
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    tarn::plugin::installEditor();

    // Presets come from a scratch folder, so a run never touches the user's own.
    const auto presets = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarn-uibench", "");
    std::vector<Row> rows;

    {
        TarnAudioProcessor processor (presets);
        processor.lastPageIndex = TarnAudioProcessorEditor::ampPageIndex;
        auto* editor = dynamic_cast<TarnAudioProcessorEditor*> (processor.createEditorIfNeeded());

        if (editor == nullptr)
        {
            std::fprintf (stderr, "tarn-uibench: the processor did not create the editor\n");
            return 1;
        }

        editor->setSize (TarnAudioProcessorEditor::referenceWidth, TarnAudioProcessorEditor::referenceHeight);
        // As in a window: an invisible component's repaints go nowhere.
        editor->setVisible (true);

        {
            UiBench bench (processor, *editor);
            const auto units = makeUnits (bench);

            std::printf ("%-26s %6s %10s\n", "unit", "scale", "ms/frame");

            for (const float scale : {1.0f, 1.5f})
                for (const auto& unit : units)
                {
                    if ((onlyUnit.isNotEmpty() && onlyUnit != unit.name) || (onlyScale > 0.0f && onlyScale != scale))
                        continue;

                    const auto ms = bench.run (unit, scale, frames, 10);
                    rows.push_back ({unit.name, scale, ms});
                    std::printf ("%-26s %6.1f %10.2f\n", unit.name, (double) scale, ms);
                    std::fflush (stdout);
                }
        }

        processor.editorBeingDeleted (editor);
        delete editor;
    }

    presets.deleteRecursively();

    if (rows.empty())
    {
        std::fprintf (stderr, "tarn-uibench: no unit \"%s\" at that scale\n", onlyUnit.toRawUTF8());
        return 2;
    }

    if (jsonFile != juce::File() && !jsonFile.replaceWithText (toJson (rows)))
    {
        std::fprintf (stderr, "tarn-uibench: cannot write %s\n", jsonFile.getFullPathName().toRawUTF8());
        return 1;
    }

    return 0;
}
