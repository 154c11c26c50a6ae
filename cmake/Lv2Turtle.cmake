# Run after JUCE has written the LV2 bundle's Turtle (cmake -DTTL=... -DPLUGIN_CLASS=... -DCHOICE=... -P):
# - gives the plug-in its class, so that hosts file it under it rather than as uncategorised;
# - numbers the scale points of the choice parameter CHOICE by choice index: JUCE writes them
#   as normalised values (0, 0.142857, ...) while the parameter's range, and every value
#   host and plug-in exchange, is the index itself (0 ... 7).
# Running it again on its own output changes nothing.
file(READ "${TTL}" ttl)

string(REPLACE "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:Plugin , ${PLUGIN_CLASS} ;\n\tdoap:name" ttl "${ttl}")
string(FIND "${ttl}" "${PLUGIN_CLASS}" classAt)
if(classAt EQUAL -1)
    message(WARNING "${TTL}: no plug-in description to give the class ${PLUGIN_CLASS}")
endif()

string(FIND "${ttl}" "plug:${CHOICE}\n" start)
if(start EQUAL -1)
    message(WARNING "${TTL}: no parameter ${CHOICE}")
else()
    string(SUBSTRING "${ttl}" ${start} -1 rest)
    string(FIND "${rest}" " .\n" length)
    string(SUBSTRING "${rest}" 0 ${length} block)
    string(REGEX MATCHALL "rdf:value [^ ;]+" points "${block}")
    set(numbered "")
    set(index 0)
    foreach(point IN LISTS points)
        string(FIND "${block}" "${point}" at)
        string(LENGTH "${point}" pointLength)
        string(SUBSTRING "${block}" 0 ${at} before)
        math(EXPR after "${at} + ${pointLength}")
        string(SUBSTRING "${block}" ${after} -1 block)
        string(APPEND numbered "${before}rdf:value ${index}")
        math(EXPR index "${index} + 1")
    endforeach()
    string(APPEND numbered "${block}")
    string(SUBSTRING "${ttl}" 0 ${start} head)
    string(SUBSTRING "${rest}" ${length} -1 tail)
    set(ttl "${head}${numbered}${tail}")
endif()

file(WRITE "${TTL}" "${ttl}")
