// The built LV2 bundle as an LV2 host reads it (through lilv): its description matches the
// binary's ports and the processor's parameters.
#include "Lv2Ports.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace
{
// Loads the built bundle into a lilv world of its own, so each test starts from a fresh read of
// the description. The constructor asserts nothing: when the bundle or the URI is not found,
// plugin stays null, and a test must check it before use.
struct World
{
    World()
    {
        LilvNode* path = lilv_new_string (world, KAVO_LV2_BUNDLE_FOLDER);
        // Must be set before lilv_world_load_all: it replaces the default search path, so the
        // plug-ins installed on the machine are not considered.
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free (path);
        lilv_world_load_all (world);
        LilvNode* uri = lilv_new_uri (world, KAVO_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }
    ~World()
    {
        // The nodes belong to the world and have to go first. Members are destroyed after this
        // destructor's body, so without the clear their deleters would run on a world already
        // freed.
        nodes.clear();
        lilv_world_free (world);
    }

    // The returned pointer stays owned by this struct and must not be freed by the caller. It
    // remains valid when the vector grows, because only the owning unique_ptr moves, not the node.
    LilvNode* node (const char* uri) { return nodes.emplace_back (lilv_new_uri (world, uri), lilv_node_free).get(); }

    // Initialised before the constructor's body runs, which already needs it.
    LilvWorld* world = lilv_world_new();
    // Borrowed from the world: it is not freed by itself and is dangling once the World is gone.
    const LilvPlugin* plugin = nullptr;
    std::vector<std::unique_ptr<LilvNode, void (*) (LilvNode*)>> nodes;
};

// Row i of controlRows() is looked up at index controlPort (i) and compared with the parameter of
// the same id, so the bundle's text, the port table and the processor must agree on order, symbol
// and range.
TEST (Lv2Bundle, DescribesAControlPortPerParameterAfterTheAudioAndLatencyPorts)
{
    World w;
    ASSERT_NE (w.plugin, nullptr) << "no plug-in " << KAVO_LV2_URI << " in " << KAVO_LV2_BUNDLE_FOLDER;
    // The loop below visits control ports only; the total also catches a surplus or missing port
    // elsewhere.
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
        // lilv allocates the three nodes and the caller frees them; a value the bundle does not
        // state leaves its pointer null, hence the assertion before they are read.
        lilv_port_get_range (w.plugin, port, &def, &min, &max);
        auto* parameter = processor.apvts.getParameter (rows[i].id);
        const auto& range = parameter->getNormalisableRange();
        ASSERT_TRUE (def != nullptr && min != nullptr && max != nullptr) << rows[i].id;
        // The Turtle's numbers are decimals of six places at most.
        const auto near = [] (float a, float b) { return std::abs (a - b) <= 1.0e-5f * std::max (1.0f, std::abs (b)); };
        // Port values may be scaled differently from the parameter, so fromPortValue comes first.
        // getDefaultValue() is normalised to 0..1 and needs convertFrom0to1 to reach the same
        // units. The tolerance is relative above 1 and absolute below: 20000 allows 0.2, while 0.5
        // allows 0.00001.
        EXPECT_TRUE (near (kavolv2::fromPortValue (rows[i], lilv_node_as_float (def)),
                           parameter->convertFrom0to1 (parameter->getDefaultValue())))
            << rows[i].id << " default " << lilv_node_as_float (def);
        // The range's ends are already in the parameter's units, so they need no conversion from
        // 0..1.
        EXPECT_TRUE (near (kavolv2::fromPortValue (rows[i], lilv_node_as_float (min)), range.start))
            << rows[i].id << " minimum " << lilv_node_as_float (min);
        EXPECT_TRUE (near (kavolv2::fromPortValue (rows[i], lilv_node_as_float (max)), range.end))
            << rows[i].id << " maximum " << lilv_node_as_float (max);
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);
    }
}

// Hosts store port indices and symbols in their sessions: the released ones stay where they are.
TEST (Lv2Bundle, KeepsTheReleasedPortsAtTheirIndices)
{
    World w;
    ASSERT_NE (w.plugin, nullptr);
    // A selection of indices is enough to notice an insertion: a new port at index 8 would push
    // focusLo from 13 to 14 and shift every later entry too. New ports therefore have to go after
    // the existing ones.
    const std::pair<std::uint32_t, const char*> released[] = {
        { 0, "audio_in_1" },  { 3, "audio_out_2" }, { 4, "latency" }, { 5, "lift" },
        { 6, "family" },      { 13, "focusLo" },    { 22, "output" }, { 26, "bypass" },
        { 27, "lowLatency" }, { 30, "detector" },   { 31, "delta" },  { 32, "mix" },
    };
    for (const auto& [index, symbol] : released)
    {
        const auto* port = lilv_plugin_get_port_by_index (w.plugin, index);
        ASSERT_NE (port, nullptr) << index;
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (w.plugin, port)), symbol) << index;
    }
}

// Each control as hosts show it: its name, its unit, a switch as a toggle, a choice as an
// enumeration of its names.
TEST (Lv2Bundle, GivesEachControlItsNameUnitAndKind)
{
    World w;
    ASSERT_NE (w.plugin, nullptr);
    auto* unit = w.node ("http://lv2plug.in/ns/extensions/units#unit");
    auto* toggled = w.node ("http://lv2plug.in/ns/lv2core#toggled");
    auto* enumeration = w.node ("http://lv2plug.in/ns/lv2core#enumeration");
    const auto rows = kavolv2::controlRows();
    // The kind of each control follows from row.text alone, which decides the unit, the two
    // properties and the scale points expected below.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.id);
        const auto* port = lilv_plugin_get_port_by_index (w.plugin, kavolv2::controlPort (i));
        ASSERT_NE (port, nullptr);
        // The name is a new node that the caller frees, unlike the symbol, which stays owned by
        // the port.
        LilvNode* name = lilv_port_get_name (w.plugin, port);
        EXPECT_EQ (juce::String::fromUTF8 (lilv_node_as_string (name)), juce::String::fromUTF8 (row.name));
        lilv_node_free (name);

        // For the remaining kinds the empty string means that the port must state no unit at all.
        const char* expectedUnit = row.text == kavo::ValueText::percent     ? "http://lv2plug.in/ns/extensions/units#pc"
                                   : row.text == kavo::ValueText::decibel   ? "http://lv2plug.in/ns/extensions/units#db"
                                   : row.text == kavo::ValueText::frequency ? "http://lv2plug.in/ns/extensions/units#hz"
                                                                            : "";
        LilvNodes* units = lilv_port_get_value (w.plugin, port, unit);
        // The URI is copied into a string because the node it is read from goes away with the
        // collection freed next.
        const std::string shown = units != nullptr && lilv_nodes_size (units) > 0
                                      ? lilv_node_as_uri (lilv_nodes_get (units, lilv_nodes_begin (units)))
                                      : "";
        lilv_nodes_free (units);
        EXPECT_EQ (shown, expectedUnit);
        // Comparing with the condition checks both directions: a switch must carry the property
        // and any other control must not.
        EXPECT_EQ (lilv_port_has_property (w.plugin, port, toggled), row.text == kavo::ValueText::onOff);
        EXPECT_EQ (lilv_port_has_property (w.plugin, port, enumeration), row.text == kavo::ValueText::choice);

        // Scale points are gathered by value and compared as a whole map, so a missing, surplus or
        // misnumbered label fails. Two choices A and B must give { 0: A, 1: B }; a control that is
        // not a choice must give an empty map.
        LilvScalePoints* points = lilv_port_get_scale_points (w.plugin, port);
        std::map<int, juce::String> labels;
        LILV_FOREACH (scale_points, it, points)
        {
            const auto* point = lilv_scale_points_get (points, it);
            labels[(int) lilv_node_as_float (lilv_scale_point_get_value (point))] =
                juce::String::fromUTF8 (lilv_node_as_string (lilv_scale_point_get_label (point)));
        }
        lilv_scale_points_free (points);
        std::map<int, juce::String> expected;
        if (row.text == kavo::ValueText::choice)
            for (int c = 0; c < row.choices().size(); ++c)
                expected[c] = row.choices()[c];
        EXPECT_EQ (labels, expected);
    }
}

TEST (Lv2Bundle, ReportsItsLatencyOnItsLatencyPort)
{
    World w;
    ASSERT_NE (w.plugin, nullptr);
    EXPECT_TRUE (lilv_plugin_has_latency (w.plugin));
    // The index found through the description must be the one the binary uses, or a host would
    // read its latency from another port.
    EXPECT_EQ (lilv_plugin_get_latency_port_index (w.plugin), kavolv2::latencyPort);
}

TEST (Lv2Bundle, OffersItsWindowAndState)
{
    World w;
    ASSERT_NE (w.plugin, nullptr);
    auto* uis = lilv_plugin_get_uis (w.plugin);
    // The single UI is asserted, not just expected, because the next line takes the first element.
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_EQ (juce::String (lilv_node_as_uri (lilv_ui_get_uri (ui))), juce::String (KAVO_LV2_URI) + ":UI");
    EXPECT_TRUE (lilv_ui_is_a (ui, w.node ("http://lv2plug.in/ns/extensions/ui#X11UI")));
    // ui points into this collection, so it is freed only after the last use of ui.
    lilv_uis_free (uis);
    EXPECT_TRUE (lilv_plugin_has_extension_data (w.plugin, w.node ("http://lv2plug.in/ns/ext/state#interface")));
    // lilv answers true for a required as well as an optional feature, so this does not tell which
    // of the two the bundle declares.
    EXPECT_TRUE (lilv_plugin_has_feature (w.plugin, w.node ("http://lv2plug.in/ns/ext/urid#map")));
}

} // namespace
