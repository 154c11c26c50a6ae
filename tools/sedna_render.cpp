// sedna-render: renders audio files through the plug-in, offline.
#include <JuceHeader.h>

#include "ParameterHelp.h"
#include "PartialFiles.h"
#include "PluginProcessor.h"
#include "RenderJob.h"
#include "RenderOptions.h"
#include "RenderSession.h"

#include <iostream>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{

void printHelp()
{
    std::unique_ptr<SednaProcessor> processor (dynamic_cast<SednaProcessor*> (createPluginFilter()));
    std::cout << renderUsage() << "parameters (ID, range, name):\n" << parameterList (*processor);
}

void printResult (const JobResult& result, bool quiet)
{
    for (const auto& warning : result.warnings)
        std::cerr << "sedna-render: warning: " << warning << std::endl;
    if (! result.ok)
    {
        std::cerr << "sedna-render: error: " << result.error << std::endl;
        return;
    }
    if (quiet)
        return;
    for (const auto& note : result.notes)
        std::cerr << note << std::endl;
    std::cerr << "rendered " << juce::String (result.seconds, 2) << " s in " << juce::String (result.cpuSeconds, 2)
              << " s (" << juce::String (result.seconds / std::max (1e-6, result.cpuSeconds), 1)
              << "x real time), latency " << result.latency << " samples compensated" << std::endl;
}

JobPaths singlePaths (const RenderOptions& options)
{
    JobPaths paths;
    paths.input = userPath (options.inputs.front());
    paths.output = userPath (options.output);
    paths.delta = userPath (options.deltaFile);
    paths.report = userPath (options.reportFile);
    paths.resonances = userPath (options.resonancesFile);
    paths.learn = userPath (options.learnFile);
    paths.saveState = userPath (options.saveStateFile);
    paths.state = userPath (options.stateFile);
    paths.profile = userPath (options.profileFile);
    return paths;
}

int runSingle (const RenderOptions& options)
{
    const auto paths = singlePaths (options);
    try
    {
        checkJobOutputs (options, paths, { paths.input.file });
    }
    catch (const RenderError& e)
    {
        std::cerr << "sedna-render: error: " << e.message << std::endl;
        return 1;
    }

    std::atomic<float> progress { 0.0f };
    const auto result = renderJob (options, paths, progress);
    printResult (result, options.quiet);
    return result.ok ? 0 : 1;
}

} // namespace

int main (int argc, char** argv)
{
    const auto parsed = parseRenderOptions (std::vector<std::string> (argv + 1, argv + argc));
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    if (parsed.helpRequested)
    {
        printHelp();
        return 0;
    }
    if (! parsed.options)
    {
        std::cerr << "sedna-render: error: " << parsed.error << "\n" << renderUsage();
        return 2;
    }
    partialfiles::installSignalHandlers();
    return runSingle (*parsed.options);
}
