-- Run by ardour_hosts_vst3.sh inside Ardour's headless Lua session tool.
-- usage: ardour-lua ardour_hosts_vst3.lua SESSION_DIR PLUGIN_NAME
--        ardour-lua ardour_hosts_vst3.lua SESSION_DIR PLUGIN_NAME CHANNELS strict|free [then-stereo]
--        ardour-lua ardour_hosts_vst3.lua SESSION_DIR PLUGIN_NAME tape FILE [inserted|reopened|stereo-then-mono|full-quality]
-- The first form checks the plug-in on a stereo track and exits 1 with a message on the
-- first failed check. The second measures it on a track of the given layout (see
-- ardour_layout.lua) and prints what it measured, for the caller to judge. The third
-- records what the plug-in makes of a fixed clip on a mono track (see record_mono_track).
io.stdout:setvbuf("no")

local session_dir, plugin_name = arg[1], arg[2]
local sample_rate = 48000
local full_quality_latency = 2120 -- samples at 48 kHz when "Latenza zero" is off

local function fail(message)
    print("FAIL: " .. message)
    os.exit(1)
end

-- Polls `read` every 50 ms until `done(value)` holds or `seconds` pass; returns the last value.
local function wait_for(seconds, read, done)
    local value = read()
    for _ = 1, math.floor(seconds / 0.05) do
        if done(value) then break end
        sleep(0.05)
        value = read()
    end
    return value
end

local function parameter_index(plugin, label)
    for i = 0, plugin:parameter_count() - 1 do
        if plugin:parameter_label(i) == label then return i end
    end
    fail("no parameter \"" .. label .. "\"")
end

local function plugin_parameter(processor, label, value)
    ARDOUR.LuaAPI.set_processor_param(processor, parameter_index(processor:to_insert():plugin(0), label), value)
end

-- Closes the session once the caller has let go of every object of it it held. A track or a
-- processor that Lua still holds outlives its session in Ardour 7.3 and reaches into the deleted
-- session later: the track's process graph stays subscribed to the engine's start (the next
-- load_session), its ports unregister through the session when the Lua state ends.
local function close_released_session()
    collectgarbage()
    close_session()
end

local function start_session(device)
    local backend = AudioEngine:set_backend("None (Dummy)", "", "")
    if not backend then fail("no dummy audio backend") end
    backend:set_device_name(device)
    if not create_session(session_dir, "kavo", sample_rate) then fail("cannot create a session") end
end

local function new_vst3()
    local processor = ARDOUR.LuaAPI.new_plugin(Session, plugin_name, ARDOUR.PluginType.VST3, "")
    if processor:isnil() then fail("Ardour does not know the VST3 plug-in \"" .. plugin_name .. "\"") end
    return processor
end

-- The plug-in on a mono track with strict I/O, given a fixed clip (ardour_clip.lua) once it
-- has run for a while on silence; what it outputs from the clip's first sample on
-- (ardour_tape.lua) goes to FILE: the block size, then one sample a line. HOW is "inserted"
-- (as inserted), "reopened" (the session saved, closed and opened again first) or
-- "stereo-then-mono" (the plug-in given two outputs in Ardour's pin set-up, then one again) or
-- "full-quality" ("Latenza zero" turned off first, which Ardour answers with a new latency).
local function record_mono_track(file, how)
    start_session("Silence")
    local tracks = Session:new_audio_track(1, 1, nil, 1, "Kavo", ARDOUR.PresentationInfo.max_order,
        ARDOUR.TrackMode.Normal, true)
    if tracks:size() ~= 1 then fail("cannot add an audio track") end
    local track = tracks:front()
    track:set_strict_io(true)
    local clip = ARDOUR.LuaAPI.new_luaproc(Session, "Kavo Clip")
    local tape = ARDOUR.LuaAPI.new_luaproc(Session, "Kavo Tape")
    if clip:isnil() or tape:isnil() then fail("Ardour does not find the clip or the tape script") end
    local processor = new_vst3()
    -- Each goes in first, so the chain runs clip, plug-in, tape.
    for _, p in ipairs({ tape, processor, clip }) do
        if track:add_processor_by_index(p, 0, nil, true) ~= 0 then fail("cannot insert a processor") end
    end
    track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

    if how == "reopened" then
        Session:save_state("", false, false, false, false, false)
        tracks, track, clip, tape, processor = nil, nil, nil, nil, nil
        close_released_session()
        if not load_session(session_dir, "kavo") then fail("cannot open the session again") end
        track = Session:route_by_name("Kavo"):to_track()
        if track:isnil() then fail("no track in the reopened session") end
        clip, processor, tape = track:nth_plugin(0), track:nth_plugin(1), track:nth_plugin(2)
        if tape:isnil() or processor:to_insert():plugin(0):name() ~= "Kavo - Sedna" then
            fail("the reopened track does not run clip, plug-in, tape")
        end
    elseif how == "stereo-then-mono" then
        local audio = ARDOUR.DataType("audio")
        local one, two = ARDOUR.ChanCount(audio, 1), ARDOUR.ChanCount(audio, 2)
        if not track:customize_plugin_insert(processor, 1, two, two) then fail("cannot give the plug-in two outputs") end
        sleep(0.3)
        if not track:customize_plugin_insert(processor, 1, one, one) then fail("cannot give the plug-in one output") end
    elseif how == "full-quality" then
        plugin_parameter(processor, "Latenza zero", 0)
        local latency = wait_for(2.0, function() return processor:signal_latency() end,
            function(samples) return samples == full_quality_latency end)
        if latency ~= full_quality_latency then fail("Ardour does not see the full-quality latency") end
    end

    local insert = processor:to_insert()
    print(string.format("tape %s in=%d out=%d", how, insert:input_streams():n_audio(),
        insert:output_streams():n_audio()))
    Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    sleep(0.5)
    clip:to_insert():plugin(0):to_luaproc():shmem():to_float(0):array()[1] = 1
    local memory = tape:to_insert():plugin(0):to_luaproc():shmem()
    local length = 4 * sample_rate -- as ardour_tape.lua records
    local count = wait_for(20.0, function() return memory:to_float(0):array()[1] end,
        function(n) return n >= length end)
    if count < length then fail(string.format("the tape holds %d of %d samples", count, length)) end
    local samples = memory:to_float(0):array()
    local out = io.open(file, "w")
    if not out then fail("cannot write " .. file) end
    out:write(string.format("%d\n", Session:get_block_size()))
    for i = 2, length + 1 do out:write(string.format("%.9g\n", samples[i])) end
    out:close()
    Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
end

-- The tape and layout forms do their work in a function, so that nothing of the session is
-- left in Lua once it returns; then the session closes, and the run ends as the tool ends a
-- script (ending the process on the spot would leave the engine running while it exits).
if arg[3] == "tape" then
    record_mono_track(arg[4], arg[5] or "inserted")
    close_released_session()
    print("OK")
    return
elseif arg[3] then
    local script_dir = debug.getinfo(1, "S").source:match("^@(.*)/[^/]*$") or "."
    local measure_layout = dofile(script_dir .. "/ardour_layout.lua")
    measure_layout({ session_dir = session_dir, sample_rate = sample_rate, channels = tonumber(arg[3]),
        strict = arg[4] == "strict", then_stereo = arg[5] == "then-stereo", fail = fail, new_plugin = new_vst3,
        set_plugin = plugin_parameter })
    close_released_session()
    print("OK")
    return
end

-- The dummy backend feeds a sine to every capture port.
start_session("Sine Wave")

local tracks = Session:new_audio_track(2, 2, nil, 1, "Kavo", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true)
if tracks:size() ~= 1 then fail("cannot add an audio track") end
local track = tracks:front()

local processor = new_vst3()
if track:add_processor_by_index(processor, 0, nil, true) ~= 0 then fail("cannot insert the plug-in") end
local insert = processor:to_insert()
local plugin = insert:plugin(0)
print(string.format("plug-in: \"%s\" by \"%s\", %d parameters, %d in / %d out, latency %d",
    plugin:name(), plugin:maker(), plugin:parameter_count(), insert:input_streams():n_audio(),
    insert:output_streams():n_audio(), processor:signal_latency()))
if plugin:parameter_count() < 25 then fail("fewer than 25 parameters") end
if processor:signal_latency() ~= 0 then fail("latency is not 0 in the default zero-latency mode") end

-- Route the capture sine through the plug-in whether or not the transport rolls.
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
local start = Session:transport_sample()
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)

local meter = track:peak_meter()
-- The peak since the last reset: the plain peak reading falls off slowly.
local function level()
    meter:reset_max()
    sleep(0.1)
    return meter:meter_level(0, ARDOUR.MeterType.MeterMaxPeak)
end
-- The level once the plug-in has settled: two successive readings within 0.3 dB.
local function settled_level()
    local previous, current = level(), level()
    for _ = 1, 20 do
        if math.abs(current - previous) < 0.3 then break end
        previous, current = current, level()
    end
    return current
end
local loud = settled_level()
print(string.format("track output with the plug-in: %.1f dBFS", loud))
if not (loud > -30 and loud < 6) then fail("the sine does not come through the plug-in") end

-- Output parameter at its minimum (-24 dB): the plug-in, not just the track, shapes the signal.
ARDOUR.LuaAPI.set_processor_param(processor, parameter_index(plugin, "Output"), 0)
local quiet = settled_level()
print(string.format("with \"Output\" at -24 dB: %.1f dBFS", quiet))
if not (quiet < loud - 20) then fail("the plug-in's \"Output\" does not lower the track's level") end

-- Full-quality mode: the latency change must reach Ardour.
ARDOUR.LuaAPI.set_processor_param(processor, parameter_index(plugin, "Latenza zero"), 0)
local latency = wait_for(2.0, function() return processor:signal_latency() end,
    function(samples) return samples == full_quality_latency end)
print(string.format("latency with \"Latenza zero\" off: %d samples", latency))
if latency ~= full_quality_latency then fail("Ardour does not see the full-quality latency") end

-- The host's own bypass, the switch the plug-in framework adds (the later of the two "Bypass"
-- entries): the dry signal, as the plug-in's own "Bypass" gives it, with the latency kept.
local bypass_entries = {}
for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_label(i) == "Bypass" then table.insert(bypass_entries, i) end
end
if #bypass_entries ~= 2 then fail("not two \"Bypass\" entries (the plug-in's and the host's)") end
local own_bypass, host_bypass = bypass_entries[1], bypass_entries[2]
ARDOUR.LuaAPI.set_processor_param(processor, own_bypass, 1)
local dry = settled_level()
ARDOUR.LuaAPI.set_processor_param(processor, own_bypass, 0)
settled_level()
ARDOUR.LuaAPI.set_processor_param(processor, host_bypass, 1)
local host_dry = settled_level()
local host_latency = processor:signal_latency()
print(string.format("host bypass: %.1f dBFS, latency %d samples (the plug-in's \"Bypass\": %.1f dBFS)", host_dry,
    host_latency, dry))
if not (dry > quiet + 10) then fail("the plug-in's \"Bypass\" does not pass the dry signal") end
if math.abs(host_dry - dry) > 0.5 then fail("the host's bypass does not pass the dry signal") end
if host_latency ~= full_quality_latency then fail("the host's bypass changes the latency Ardour sees") end

-- A mode switch while the host holds its bypass: Ardour sees each mode's latency, and the
-- track stays dry.
local mode = parameter_index(plugin, "Latenza zero")
for _, step in ipairs({ { 1, 0 }, { 0, full_quality_latency } }) do
    ARDOUR.LuaAPI.set_processor_param(processor, mode, step[1])
    local seen = wait_for(2.0, function() return processor:signal_latency() end,
        function(samples) return samples == step[2] end)
    local level_now = settled_level()
    print(string.format("host bypass, \"Latenza zero\" %d: latency %d samples, %.1f dBFS", step[1], seen, level_now))
    if seen ~= step[2] then fail("a mode switch under the host's bypass does not reach Ardour's latency") end
    if math.abs(level_now - dry) > 0.5 then fail("a mode switch under the host's bypass is not dry") end
end

-- The host's bypass switched twenty times in quick succession, then released: the plug-in
-- processes again ("Output" at -24 dB), with the full-quality latency.
for i = 1, 20 do
    ARDOUR.LuaAPI.set_processor_param(processor, host_bypass, i % 2)
    sleep(0.02)
end
ARDOUR.LuaAPI.set_processor_param(processor, host_bypass, 0)
local after_toggles = settled_level()
print(string.format("host bypass switched twenty times, then released: %.1f dBFS, latency %d samples", after_toggles,
    processor:signal_latency()))
if math.abs(after_toggles - quiet) > 1.0 then fail("after rapid host bypass toggles the plug-in does not process") end
if processor:signal_latency() ~= full_quality_latency then fail("rapid host bypass toggles change the latency") end

-- Both bypasses at once, released one after the other: the track stays dry while either holds.
ARDOUR.LuaAPI.set_processor_param(processor, own_bypass, 1)
ARDOUR.LuaAPI.set_processor_param(processor, host_bypass, 1)
local both = settled_level()
ARDOUR.LuaAPI.set_processor_param(processor, host_bypass, 0)
local own_only = settled_level()
ARDOUR.LuaAPI.set_processor_param(processor, own_bypass, 0)
local neither = settled_level()
print(string.format("host bypass and \"Bypass\": %.1f dBFS, \"Bypass\" alone: %.1f dBFS, neither: %.1f dBFS", both,
    own_only, neither))
if math.abs(both - dry) > 0.5 or math.abs(own_only - dry) > 0.5 then fail("a bypass still held is not dry") end
if math.abs(neither - quiet) > 1.0 then fail("with both bypasses released the plug-in does not process") end

-- The mixer strip's switch (the processor disabled): Ardour drives the host's bypass with
-- it, so the track is dry and keeps the plug-in's latency.
insert:enable(false)
local disabled = settled_level()
print(string.format("host disabled the plug-in: %.1f dBFS, latency %d samples, host bypass %.0f", disabled,
    processor:signal_latency(), ARDOUR.LuaAPI.get_processor_param(processor, host_bypass)))
if math.abs(disabled - dry) > 0.5 then fail("the plug-in disabled in the mixer strip is not dry") end
if ARDOUR.LuaAPI.get_processor_param(processor, host_bypass) < 0.5 then
    fail("disabling the plug-in in the mixer strip does not engage the host's bypass")
end
if processor:signal_latency() ~= full_quality_latency then fail("disabling the plug-in changes its latency") end
insert:enable(true)
if math.abs(settled_level() - quiet) > 1.0 then fail("enabled again, the plug-in does not process") end

-- Every process cycle ran the plug-in; at least a second of them, without stopping.
local rolled = wait_for(3.0, function() return Session:transport_sample() - start end,
    function(samples) return samples >= sample_rate end)
print(string.format("transport rolled %d samples", rolled))
if not Session:transport_rolling() or rolled < sample_rate then fail("the session did not run") end

Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
tracks, track, processor, insert, plugin, meter = nil, nil, nil, nil, nil, nil
close_released_session()
print("OK")
