// The built LV2 bundle as an LV2 host reads it (through lilv): its description matches the
// binary's ports and the processor's parameters.
#include "Lv2Ports.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <memory>

namespace
{
struct World
{
    World()
    {
        LilvNode* path = lilv_new_string (world, KAVO_LV2_BUNDLE_FOLDER);
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free (path);
        lilv_world_load_all (world);
        LilvNode* uri = lilv_new_uri (world, KAVO_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }
    ~World()
    {
        nodes.clear();
        lilv_world_free (world);
    }

    LilvNode* node (const char* uri) { return nodes.emplace_back (lilv_new_uri (world, uri), lilv_node_free).get(); }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    std::vector<std::unique_ptr<LilvNode, void (*) (LilvNode*)>> nodes;
};

TEST (Lv2Bundle, DescribesAControlPortPerParameterAfterTheAudioAndLatencyPorts)
{
    World w;
    ASSERT_NE (w.plugin, nullptr) << "no plug-in " << KAVO_LV2_URI << " in " << KAVO_LV2_BUNDLE_FOLDER;
    EXPECT_EQ (lilv_plugin_get_num_ports (w.plugin), kavolv2::portCount());
    SednaProcessor processor;
    const auto rows = kavolv2::controlRows();
    auto* control = w.node (LILV_URI_CONTROL_PORT);
    auto* input = w.node (LILV_URI_INPUT_PORT);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (w.plugin, kavolv2::controlPort (i));
        ASSERT_NE (port, nullptr) << rows[i].id;
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (w.plugin, port)), rows[i].id);
        EXPECT_TRUE (lilv_port_is_a (w.plugin, port, control) && lilv_port_is_a (w.plugin, port, input)) << rows[i].id;
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range (w.plugin, port, &def, &min, &max);
        auto* parameter = processor.apvts.getParameter (rows[i].id);
        const auto& range = parameter->getNormalisableRange();
        ASSERT_TRUE (def != nullptr && min != nullptr && max != nullptr) << rows[i].id;
        // The Turtle's numbers are decimals of six places at most.
        const auto near = [] (float a, float b) { return std::abs (a - b) <= 1.0e-5f * std::max (1.0f, std::abs (b)); };
        EXPECT_TRUE (near (kavolv2::fromPortValue (rows[i], lilv_node_as_float (def)),
                           parameter->convertFrom0to1 (parameter->getDefaultValue())))
            << rows[i].id << " default " << lilv_node_as_float (def);
        EXPECT_TRUE (near (kavolv2::fromPortValue (rows[i], lilv_node_as_float (min)), range.start))
            << rows[i].id << " minimum " << lilv_node_as_float (min);
        EXPECT_TRUE (near (kavolv2::fromPortValue (rows[i], lilv_node_as_float (max)), range.end))
            << rows[i].id << " maximum " << lilv_node_as_float (max);
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);
    }
}

TEST (Lv2Bundle, ReportsItsLatencyOnItsLatencyPort)
{
    World w;
    ASSERT_NE (w.plugin, nullptr);
    EXPECT_TRUE (lilv_plugin_has_latency (w.plugin));
    EXPECT_EQ (lilv_plugin_get_latency_port_index (w.plugin), kavolv2::latencyPort);
}

TEST (Lv2Bundle, OffersItsWindowAndState)
{
    World w;
    ASSERT_NE (w.plugin, nullptr);
    auto* uis = lilv_plugin_get_uis (w.plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_EQ (juce::String (lilv_node_as_uri (lilv_ui_get_uri (ui))), juce::String (KAVO_LV2_URI) + ":UI");
    EXPECT_TRUE (lilv_ui_is_a (ui, w.node ("http://lv2plug.in/ns/extensions/ui#X11UI")));
    lilv_uis_free (uis);
    EXPECT_TRUE (lilv_plugin_has_extension_data (w.plugin, w.node ("http://lv2plug.in/ns/ext/state#interface")));
    EXPECT_TRUE (lilv_plugin_has_feature (w.plugin, w.node ("http://lv2plug.in/ns/ext/urid#map")));
}

} // namespace
