/*
 * Runs nm on the one shared library inside each built plug-in bundle and compares the dynamic
 * symbols it defines with the names listed for that format in the parameter table at the end.
 */
#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

struct BundleCase
{
    const char* format;
    const char* bundle;
    std::set<std::string> entryPoints;
};

void PrintTo (const BundleCase& c, std::ostream* os) { *os << c.format; }

class BundleSymbols : public ::testing::TestWithParam<BundleCase>
{
};

// What a host process can bind to: the dynamic symbols each bundle's binary defines.
TEST_P (BundleSymbols, ExportOnlyTheFormatsEntryPoints)
{
    const auto binaries = juce::File (GetParam().bundle).findChildFiles (juce::File::findFiles, true, "*.so");
    // Fatal, since binaries[0] is read below; a bundle path that does not exist finds nothing and
    // stops here too.
    ASSERT_EQ (binaries.size(), 1) << GetParam().bundle;

    std::string listing;
    ASSERT_EQ (
        testaudio::runCommand (
            { "nm", "-D", "--defined-only", "--format=posix", binaries[0].getFullPathName().toStdString() }, &listing),
        0);
    std::set<std::string> exported;
    // The POSIX format puts the name first: "ModuleEntry T 1a40 2c" yields ModuleEntry.
    for (const auto& line : juce::StringArray::fromLines (juce::String (listing)))
        if (line.isNotEmpty())
            exported.insert (line.upToFirstOccurrenceOf (" ", false, false).toStdString());
    // Set equality fails on a missing entry point as well as on an extra symbol.
    EXPECT_EQ (exported, GetParam().entryPoints);
}

INSTANTIATE_TEST_SUITE_P (
    Formats, BundleSymbols,
    ::testing::Values (BundleCase { "VST3", KAVO_VST3_BUNDLE, { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
                       BundleCase { "LV2", KAVO_LV2_BUNDLE, { "lv2_descriptor", "lv2ui_descriptor" } }),
    [] (const auto& info) { return std::string (info.param.format); });

} // namespace
