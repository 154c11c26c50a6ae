#include "Lv2Instance.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

namespace
{
// The plug-in's window in the host's parent window. What the user does in it reaches the
// processor through the editor; this sends it on to the host's controls (with touch grab and
// release where the host offers them, so that its Touch and Write passes record it), from the
// host's UI thread, where the host takes it.
// From its construction to its destruction the host's UI thread runs the framework's messages
// (in idle()); a base of the window, so that it outlives the window's component and peer.
struct HostDrivenMessagesHolder
{
    kavolv2::HostDrivenMessages eventLoop;
};

class PluginWindow : private HostDrivenMessagesHolder,
                     public juce::Component,
                     private juce::AudioProcessorParameter::Listener
{
public:
    PluginWindow (kavolv2::Instance& instanceIn, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn,
                  void* parent, const LV2UI_Touch* touchIn, const LV2UI_Resize* resize, LV2UI_Widget* widget)
        : instance (instanceIn), processor (instanceIn.getProcessor()), write (writeIn), controller (controllerIn),
          touch (touchIn)
    {
        const auto rows = kavolv2::controlRows();
        hostValue.assign (rows.size(), std::numeric_limits<float>::quiet_NaN());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (rows[i].id));
            parameters.push_back (parameter);
            rowOfIndex[parameter->getParameterIndex()] = (int) i;
            parameter->addListener (this);
            // The host's controls may hold other values than the processor (a family chosen
            // while the window was closed, an older session): the first idle sends them all.
            queue.push_back ({ (int) i, Event::value, parameter->getValue() });
        }

        editor.reset (processor.createEditorIfNeeded());
        if (editor != nullptr)
        {
            setSize (editor->getWidth(), editor->getHeight());
            addAndMakeVisible (*editor);
        }
        setOpaque (true);
        addToDesktop (0, parent);
        *widget = (LV2UI_Widget) getWindowHandle();
        setVisible (true);
        if (resize != nullptr && resize->ui_resize != nullptr)
            resize->ui_resize (resize->handle, getWidth(), getHeight());
    }

    ~PluginWindow() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // The host tells the window what its controls hold.
    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        if (format != 0 || size != sizeof (float) || port < kavolv2::firstControlPort || port >= kavolv2::portCount())
            return;
        hostValue[port - kavolv2::firstControlPort] = *static_cast<const float*> (buffer);
    }

    void idle()
    {
        eventLoop.processPendingEvents();
        send();
    }

private:
    struct Event
    {
        enum Kind
        {
            grab,
            value,
            release
        };
        int row;
        Kind kind;
        float normalised = 0.0f; // a value's, as it was when it changed
    };

    void parameterValueChanged (int index, float normalised) override { push (index, Event::value, normalised); }

    void parameterGestureChanged (int index, bool starting) override
    {
        push (index, starting ? Event::grab : Event::release);
    }

    void push (int index, Event::Kind kind, float normalised = 0.0f)
    {
        if (kavolv2::isApplyingHostValues())
            return; // the host's own values, on their way in
        const auto found = rowOfIndex.find (index);
        if (found == rowOfIndex.end())
            return;
        const std::lock_guard<std::mutex> guard (queueLock);
        // Of the values a move goes through between two turns of the host's UI thread, the last.
        if (kind == Event::value && ! queue.empty() && queue.back().row == found->second
            && queue.back().kind == Event::value)
            queue.back().normalised = normalised;
        else
            queue.push_back ({ found->second, kind, normalised });
    }

    void send()
    {
        std::vector<Event> events;
        {
            const std::lock_guard<std::mutex> guard (queueLock);
            events.swap (queue);
        }
        const auto rows = kavolv2::controlRows();
        for (const auto& event : events)
        {
            const auto row = (size_t) event.row;
            const auto port = kavolv2::controlPort (row);
            if (event.kind != Event::value)
            {
                if (touch != nullptr && touch->touch != nullptr)
                    touch->touch (touch->handle, port, event.kind == Event::grab);
                continue;
            }
            // Compared as the parameter holds them: a control's number and the parameter's may
            // differ in the last bits for one setting.
            auto* parameter = parameters[row];
            const float normalised = event.normalised;
            if (! std::isnan (hostValue[row])
                && std::abs (parameter->convertTo0to1 (kavolv2::fromPortValue (rows[row], hostValue[row])) - normalised)
                       < 1.0e-6f)
                continue;
            const float value = kavolv2::toPortValue (rows[row], parameter->convertFrom0to1 (normalised));
            hostValue[row] = value;
            instance.windowSent (row, value);
            write (controller, port, sizeof (float), 0, &value);
        }
    }

    kavolv2::Instance& instance;
    SednaProcessor& processor;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    std::vector<juce::RangedAudioParameter*> parameters; // by control row
    std::map<int, int> rowOfIndex;
    std::vector<float> hostValue; // what the host's controls hold, as far as the window knows
    std::mutex queueLock;
    std::vector<Event> queue;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    static const juce::String uri = juce::String (JucePlugin_LV2URI) + kavolv2::uiSuffix;
    static const LV2UI_Descriptor descriptor {
        uri.toRawUTF8(),
        [] (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
            LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle {
            auto* instance = static_cast<kavolv2::Instance*> (
                const_cast<void*> (kavolv2::findFeature (features, LV2_INSTANCE_ACCESS_URI)));
            auto* parent = const_cast<void*> (kavolv2::findFeature (features, LV2_UI__parent));
            // The processor has one editor: a second window of the same instance is refused.
            if (instance == nullptr || parent == nullptr || write == nullptr
                || instance->getProcessor().getActiveEditor() != nullptr)
                return nullptr;
            return new PluginWindow (*instance, write, controller, parent,
                                     static_cast<const LV2UI_Touch*> (kavolv2::findFeature (features, LV2_UI__touch)),
                                     static_cast<const LV2UI_Resize*> (kavolv2::findFeature (features, LV2_UI__resize)),
                                     widget);
        },
        [] (LV2UI_Handle ui) { delete static_cast<PluginWindow*> (ui); },
        [] (LV2UI_Handle ui, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
            static_cast<PluginWindow*> (ui)->portEvent (port, size, format, buffer);
        },
        [] (const char* extension) -> const void* {
            static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle ui) {
                static_cast<PluginWindow*> (ui)->idle();
                return 0;
            } };
            return std::strcmp (extension, LV2_UI__idleInterface) == 0 ? &idle : nullptr;
        }
    };
    return index == 0 ? &descriptor : nullptr;
}
