// sedna-lv2-ttl: writes the LV2 bundle's description (manifest.ttl, dsp.ttl, ui.ttl) from
// the parameter table, so that the ports always match the parameters the binary reads.
// usage: sedna-lv2-ttl BUNDLE_DIR URI BINARY_FILE_NAME
#include "Lv2Ports.h"
#include "ParameterTable.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
// Text as a double-quoted Turtle string. Such a string must end on the line it starts on and a
// line break is not escaped here, so the text has to be a single line.
std::string quoted (const juce::String& text)
{
    std::string out = "\"";
    for (const char c : text.toStdString())
    {
        // The backslash needs escaping as much as the quote, since it starts an escape in Turtle:
        // a"b\c becomes "a\"b\\c". The bytes of a UTF-8 character match neither and pass through
        // unchanged.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Numbers as Turtle decimals or integers: never an exponent, never a locale's comma.
std::string number (float value)
{
    // Zeros go first, then the point, which shields the zeros before it: 20 gives "20.000000",
    // then "20.", then "20". A tiny negative such as -0.0000002 rounds to "-0.000000" and is cut
    // to "-0", which the next line turns into "0".
    const auto text = juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text == "-0" ? "0" : text.toStdString();
}

const char* prefixes = "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                       "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                       "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                       "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                       "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                       "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                       "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                       "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                       "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                       "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                       "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                       "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

// What a host reads first: it names the plug-in, its window and the preset, and sends the host to
// dsp.ttl and ui.ttl for the rest. Plug-in and window share one binary, given relative to the
// bundle.
std::string manifest (const std::string& uri, const std::string& binary)
{
    std::ostringstream os;
    os << prefixes;
    os << "<" << uri << ">\n\ta lv2:Plugin , lv2:EQPlugin ;\n\tlv2:binary <" << binary
       << "> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n";
    os << "<" << uri << kavolv2::uiSuffix << ">\n\ta ui:X11UI ;\n\tlv2:binary <" << binary
       << "> ;\n\trdfs:seeAlso <ui.ttl> .\n\n";
    // The one program the plug-in has always listed; loading it sets every control to its default.
    os << "<" << uri << ":preset1>\n\ta pset:Preset ;\n\tlv2:appliesTo <" << uri
       << "> ;\n\trdfs:label \"Predefinito\" ;\n\tlv2:port";
    const auto rows = kavolv2::controlRows();
    // The symbols come from the same row ids as in controlPort(), so the preset finds its ports.
    // Values are in port units: a percentage whose default is 0.5 is written as 50.
    for (size_t i = 0; i < rows.size(); ++i)
        os << (i == 0 ? " [\n" : " , [\n") << "\t\tlv2:symbol " << quoted (rows[i].id) << " ;\n\t\tpset:value "
           << number (kavolv2::toPortValue (rows[i], kavo::defaultValue (rows[i]))) << "\n\t]";
    os << " .\n";
    return os.str();
}

// Writes one control port as a bracketed node without a separator on either side; dsp() puts the
// commas between ports.
void controlPort (std::ostream& os, size_t index, const kavo::ParameterRow& row)
{
    os << "[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " << kavolv2::controlPort (index)
       << " ;\n\t\tlv2:symbol " << quoted (row.id) << " ;\n\t\tlv2:name " << quoted (juce::String::fromUTF8 (row.name))
       << " ;\n\t\tlv2:default " << number (kavolv2::toPortValue (row, kavo::defaultValue (row)))
       << " ;\n\t\tlv2:minimum " << number (kavolv2::portMinimum (row)) << " ;\n\t\tlv2:maximum "
       << number (kavolv2::portMaximum (row));
    // The last property above is left open, so what a case adds starts with its own semicolon.
    switch (row.text)
    {
        case kavo::ValueText::percent:
            os << " ;\n\t\tunits:unit units:pc";
            break;
        case kavo::ValueText::decibel:
            os << " ;\n\t\tunits:unit units:db";
            break;
        case kavo::ValueText::frequency:
            os << " ;\n\t\tunits:unit units:hz ;\n\t\tlv2:portProperty pprop:logarithmic";
            break;
        case kavo::ValueText::onOff:
            os << " ;\n\t\tlv2:portProperty lv2:toggled";
            break;
        case kavo::ValueText::choice:
        {
            // The value of a scale point is the choice's position, which agrees with portMinimum()
            // and portMaximum(): three names give the points 0, 1 and 2 and a maximum of 2. The
            // list must hold at least one name, or scalePoint would have no object.
            os << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint";
            const auto& names = row.choices();
            for (int i = 0; i < names.size(); ++i)
                os << (i == 0 ? " [\n" : " , [\n") << "\t\t\trdfs:label " << quoted (names[i]) << " ;\n\t\t\trdf:value "
                   << i << "\n\t\t]";
            break;
        }
    }
    os << "\n\t]";
}

// The description of the plug-in and its ports. The audio ports end in a comma, the latency port
// has none, and each control port is preceded by one, so the list stays well formed whatever the
// number of rows.
std::string dsp (const std::string& uri)
{
    std::ostringstream os;
    os << prefixes;
    // minorVersion 2: newer than the earlier bundle of this URI (1.0), so that a host with both
    // installed picks this one.
    os << "<" << uri << ">\n\ta lv2:Plugin , lv2:EQPlugin , doap:Project ;\n\tdoap:name \"Kavo - Sedna\" ;\n"
       << "\trdfs:comment \"Tames resonances in acoustic instruments\" ;\n"
       << "\tdoap:maintainer [\n\t\tfoaf:name \"Brightmoor\" ;\n\t\tfoaf:homepage <https://brightmoor.audio>\n\t] ;\n"
       << "\tlv2:minorVersion 2 ;\n\tlv2:microVersion 0 ;\n"
       << "\tlv2:requiredFeature urid:map ;\n"
       << "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength ;\n"
       << "\topts:supportedOption bufsz:maxBlockLength ;\n"
       << "\tlv2:extensionData state:interface ;\n"
       << "\tui:ui <" << uri << kavolv2::uiSuffix << "> ;\n"
       << "\tlv2:port ";
    const char* sides[] = { "pg:left", "pg:right" };
    for (int c = 0; c < 2; ++c)
        os << "[\n\t\ta lv2:InputPort , lv2:AudioPort ;\n\t\tlv2:index " << kavolv2::audioInputs[c]
           << " ;\n\t\tlv2:symbol \"audio_in_" << c + 1 << "\" ;\n\t\tlv2:name \"Audio In " << c + 1
           << "\" ;\n\t\tlv2:designation " << sides[c] << "\n\t] , ";
    for (int c = 0; c < 2; ++c)
        os << "[\n\t\ta lv2:OutputPort , lv2:AudioPort ;\n\t\tlv2:index " << kavolv2::audioOutputs[c]
           << " ;\n\t\tlv2:symbol \"audio_out_" << c + 1 << "\" ;\n\t\tlv2:name \"Audio Out " << c + 1
           << "\" ;\n\t\tlv2:designation " << sides[c] << "\n\t] , ";
    os << "[\n\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:index " << kavolv2::latencyPort
       << " ;\n\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latenza\" ;\n\t\tlv2:designation lv2:latency ;\n"
       << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , pprop:notOnGUI ;\n"
       << "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 192000 ;\n\t\tunits:unit units:frame\n\t]";
    // Row order decides the index: row 0 is port 5, row 1 is port 6. The window computes its port
    // numbers with the same kavolv2::controlPort().
    const auto rows = kavolv2::controlRows();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        os << " , ";
        controlPort (os, i, rows[i]);
    }
    os << " .\n";
    return os.str();
}

// The required features are those the window cannot do without: it is refused when the parent or
// the instance is not handed over, and it sends changes to the host only from its idle call. Touch
// and resize are checked for null before use, hence optional.
std::string uiDescription (const std::string& uri)
{
    std::ostringstream os;
    os << prefixes;
    os << "<" << uri << kavolv2::uiSuffix << ">\n\ta ui:X11UI ;\n"
       << "\tlv2:requiredFeature ui:parent , ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
       << "\tlv2:optionalFeature ui:touch , ui:resize , ui:noUserResize ;\n"
       << "\tlv2:extensionData ui:idleInterface .\n";
    return os.str();
}

bool write (const juce::File& file, const std::string& text)
{
    // Binary mode keeps the line ends as written; an existing file is replaced.
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a full disk may show only here; the stream is tested
    // afterwards. A failed open also leaves it in the failed state.
    out.close();
    if (! out)
        std::cerr << "sedna-lv2-ttl: cannot write " << file.getFullPathName() << std::endl;
    return (bool) out;
}
} // namespace

// Returns 0 when all three files are written, 1 when the directory or a file fails, 2 for a wrong
// number of arguments.
int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: sedna-lv2-ttl BUNDLE_DIR URI BINARY_FILE_NAME" << std::endl;
        return 2;
    }
    // A relative path is taken from the working directory, an absolute one as it stands.
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // Both go between angle brackets unescaped, so they must hold no space or bracket. The URI has
    // to equal the JucePlugin_LV2URI compiled into the binary, by which the host finds the
    // window's descriptor.
    const std::string uri = argv[2], binary = argv[3];
    // Succeeds when the directory already exists, so a bundle can be written again in place.
    if (! bundle.createDirectory())
    {
        std::cerr << "sedna-lv2-ttl: cannot create " << bundle.getFullPathName() << std::endl;
        return 1;
    }
    // Stops at the first file that fails; those written before it stay on disk.
    const bool ok = write (bundle.getChildFile ("manifest.ttl"), manifest (uri, binary))
                    && write (bundle.getChildFile ("dsp.ttl"), dsp (uri))
                    && write (bundle.getChildFile ("ui.ttl"), uiDescription (uri));
    return ok ? 0 : 1;
}
