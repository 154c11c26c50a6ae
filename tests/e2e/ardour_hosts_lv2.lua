-- Run by ardour_hosts_lv2.sh inside Ardour's headless Lua session tool, with the LV2 bundle on LV2_PATH.
-- usage: ardour-lua ardour_hosts_lv2.lua SESSION_DIR URI new [PRESET_LABEL]
--        ardour-lua ardour_hosts_lv2.lua SESSION_DIR URI reopen
--        ardour-lua ardour_hosts_lv2.lua SESSION_DIR URI layout CHANNELS strict|free [then-stereo]
--        ardour-lua ardour_hosts_lv2.lua SESSION_DIR URI automated|automated-reopen RATE BLOCK
-- "new" makes a session with the plug-in on a stereo track and checks its controls, sound,
-- latency and automation there, loads the preset PRESET_LABEL (a saved state) and saves the
-- session; "reopen" opens that session again, checks what the controls show and saves it
-- again. "automated" runs four instances with automated controls at a rate and block size and
-- saves the session, "automated-reopen" opens it again and saves it. "layout" measures the plug-in on a track of that layout and prints what it measured.
-- Exits 1 with a message on the first failed check.
io.stdout:setvbuf("no")

local session_dir, uri, mode = arg[1], arg[2], arg[3]
local sample_rate = 48000
local full_quality_latency = 2120 -- samples at 48 kHz when "Latenza zero" is off

local function fail(message)
    print("FAIL: " .. message)
    os.exit(1)
end

local function wait_for(seconds, read, done)
    local value = read()
    for _ = 1, math.floor(seconds / 0.05) do
        if done(value) then break end
        sleep(0.05)
        value = read()
    end
    return value
end

-- An LV2 plug-in's controls by label: Ardour numbers the control ports (outputs too) in port
-- order, apart from the plug-in's port indices.
local function controls_of(plugin)
    local found, n = {}, 0
    for port = 0, plugin:parameter_count() - 1 do
        if plugin:parameter_is_control(port) then
            found[plugin:parameter_label(port)] = { n = n, port = port }
            n = n + 1
        end
    end
    return found
end

local function control(insert, label)
    local c = controls_of(insert:plugin(0))[label]
    if not c then fail("no control \"" .. label .. "\"") end
    return c
end

local function get(insert, label)
    local value, _ = ARDOUR.LuaAPI.get_plugin_insert_param(insert, control(insert, label).n, false)
    return value
end

local function set(processor, label, value)
    if not ARDOUR.LuaAPI.set_processor_param(processor, control(processor:to_insert(), label).n, value) then
        fail("cannot set \"" .. label .. "\"")
    end
end

local function start_backend(device)
    local backend = AudioEngine:set_backend("None (Dummy)", "", "")
    if not backend then fail("no dummy audio backend") end
    backend:set_device_name(device)
    return backend
end

local function new_lv2()
    local processor = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
    if processor:isnil() then fail("Ardour does not know the LV2 plug-in " .. uri) end
    return processor
end

local function the_plugin()
    for route in Session:get_routes():iter() do
        local processor = route:nth_plugin(0)
        if not processor:isnil() then return route, processor end
    end
    fail("no plug-in in the session")
end

-- The track's peak since the last reset, once two readings agree within 0.3 dB, each read over
-- `window` seconds (0.1 unless given).
local function settled_level(track, window)
    local meter = track:peak_meter()
    local function level()
        meter:reset_max()
        sleep(window or 0.1)
        return meter:meter_level(0, ARDOUR.MeterType.MeterMaxPeak)
    end
    local previous, current = level(), level()
    for _ = 1, 20 do
        if math.abs(current - previous) < 0.3 then break end
        previous, current = current, level()
    end
    return current
end

local function expect_shown(insert, label, value)
    local shown = get(insert, label)
    print(string.format("control \"%s\": %.3f", label, shown))
    if math.abs(shown - value) > 1e-3 * math.max(1, math.abs(value)) then
        fail(string.format("\"%s\" shows %.3f, not %.3f", label, shown, value))
    end
end

if mode == "new" then
    start_backend("Sine Wave")
    if not create_session(session_dir, "kavo", sample_rate) then fail("cannot create a session") end
    local tracks = Session:new_audio_track(2, 2, nil, 1, "Kavo", ARDOUR.PresentationInfo.max_order,
        ARDOUR.TrackMode.Normal, true)
    if tracks:size() ~= 1 then fail("cannot add an audio track") end
    local track = tracks:front()
    local processor = new_lv2()
    if track:add_processor_by_index(processor, 0, nil, true) ~= 0 then fail("cannot insert the plug-in") end
    local insert = processor:to_insert()
    local plugin = insert:plugin(0)
    print(string.format("plug-in: \"%s\" by \"%s\", %d in / %d out, latency %d", plugin:name(), plugin:maker(),
        insert:input_streams():n_audio(), insert:output_streams():n_audio(), processor:signal_latency()))
    -- The controls show the plug-in's values (its defaults) as loaded.
    expect_shown(insert, "Lift", 50)
    expect_shown(insert, "Focus basso", 150)
    expect_shown(insert, "Latenza zero", 1)
    expect_shown(insert, "Famiglia", 0)
    if processor:signal_latency() ~= 0 then fail("latency is not 0 in the default zero-latency mode") end

    track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    local loud = settled_level(track)
    print(string.format("track output with the plug-in: %.1f dBFS", loud))
    if not (loud > -30 and loud < 6) then fail("the sine does not come through the plug-in") end
    set(processor, "Output", -24)
    local quiet = settled_level(track)
    print(string.format("with \"Output\" at -24 dB: %.1f dBFS", quiet))
    if not (quiet < loud - 20) then fail("the host's \"Output\" control does not lower the track's level") end

    set(processor, "Latenza zero", 0)
    local latency = wait_for(2.0, function() return processor:signal_latency() end,
        function(samples) return samples == full_quality_latency end)
    print(string.format("latency with \"Latenza zero\" off: %d samples", latency))
    if latency ~= full_quality_latency then fail("Ardour does not see the full-quality latency") end

    -- Host automation of "Output": 0 dB for the first two seconds, -24 dB from three on, played back.
    Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
    wait_for(2.0, function() return Session:transport_rolling() end, function(rolling) return not rolling end)
    local output = control(insert, "Output")
    local list = ARDOUR.LuaAPI.plugin_automation(processor, output.n)
    list:clear_list()
    for _, point in ipairs({ { 0, 0 }, { 2, 0 }, { 3, -24 }, { 60, -24 } }) do
        list:add(Temporal.timepos_t(point[1] * sample_rate), point[2], false, false)
    end
    local automated = insert:to_automatable():automation_control(
        Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, output.port), false)
    automated:set_automation_state(ARDOUR.AutoState.Play)
    track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
    sleep(0.5)
    Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    wait_for(3.0, function() return Session:transport_sample() end, function(at) return at > sample_rate / 2 end)
    local early = settled_level(track)
    local early_value = get(insert, "Output")
    wait_for(6.0, function() return Session:transport_sample() end, function(at) return at > 3.5 * sample_rate end)
    local late = settled_level(track)
    local late_value = get(insert, "Output")
    print(string.format("automation played: %.1f dBFS with Output %.1f, then %.1f dBFS with Output %.1f", early,
        early_value, late, late_value))
    if not (math.abs(early_value) < 0.5 and math.abs(late_value + 24) < 0.5) then
        fail("the automation does not move the host's control")
    end
    if not (late < early - 20) then fail("the automation played does not reach the sound") end
    Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
    wait_for(2.0, function() return Session:transport_rolling() end, function(rolling) return not rolling end)
    automated:set_automation_state(ARDOUR.AutoState.Off)

    -- A value set on the host's control, kept with the session; and a saved state with a profile.
    set(processor, "Lift", 80)
    set(processor, "Output", -6)
    if arg[4] and arg[4] ~= "" then
        local preset = plugin:preset_by_label(arg[4])
        if preset == nil or not plugin:load_preset(preset) then fail("cannot load the preset \"" .. arg[4] .. "\"") end
        print("loaded the preset \"" .. arg[4] .. "\"")
    end
    sleep(0.3)
    Session:save_state("", false, false, false, false, false)
elseif mode == "reopen" then
    start_backend("Sine Wave")
    if not load_session(session_dir, "kavo") then fail("cannot open the session again") end
    local track, processor = the_plugin()
    local insert = processor:to_insert()
    -- The controls show what they showed when saved.
    expect_shown(insert, "Lift", 80)
    expect_shown(insert, "Output", -6)
    expect_shown(insert, "Latenza zero", 0)
    local latency = wait_for(3.0, function() return processor:signal_latency() end,
        function(samples) return samples == full_quality_latency end)
    print(string.format("reopened: latency %d samples", latency))
    if latency ~= full_quality_latency then fail("the reopened session does not report the full-quality latency") end
    track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    local level = settled_level(track)
    print(string.format("reopened: track output %.1f dBFS", level))
    if not (level > -40 and level < 6) then fail("the reopened session does not play through the plug-in") end
    Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
    Session:save_state("", false, false, false, false, false)
elseif mode == "automated" or mode == "automated-reopen" then
    -- Four instances at once, on a mono track with strict I/O and without and a stereo track with
    -- and without, at the session rate and block size given, each with one of its controls
    -- automated during playback; then the session is saved and opened again (twice, by the caller).
    local rate, block = tonumber(arg[4]), tonumber(arg[5])
    local backend = start_backend("Sine Wave")
    if backend:set_buffer_size(block) ~= 0 then fail("the dummy backend refuses blocks of " .. block) end
    -- A cycle of a large block can outlast a short meter window.
    local window = math.max(0.1, 3 * block / rate)
    local function level_of(track) return settled_level(track, window) end
    -- What each track's plug-in has automated: the control, its value before and from 4 s on
    -- (the levels before are measured by then, even on a loaded machine).
    local lanes = {
        { name = "MonoStrict", channels = 1, strict = true, label = "Latenza zero", from = 1, to = 0 },
        { name = "MonoFree", channels = 1, strict = false, label = "Famiglia", from = 0, to = 4 },
        { name = "StereoStrict", channels = 2, strict = true, label = "Bypass", from = 0, to = 1 },
        { name = "StereoFree", channels = 2, strict = false, label = "Ascolta differenza", from = 0, to = 1 },
    }
    local function print_track(phase, lane, track, processor)
        local insert = processor:to_insert()
        print(string.format("automated phase=%s track=%s in=%d out=%d latency=%d routeLatency=%d control=%.3f",
            phase, lane.name, insert:input_streams():n_audio(), insert:output_streams():n_audio(),
            processor:signal_latency(), track:signal_latency(), get(insert, lane.label)))
    end
    if mode == "automated" then
        if not create_session(session_dir, "kavo", rate) then fail("cannot create a session") end
        print(string.format("session rate %d block %d", Session:nominal_sample_rate(), Session:get_block_size()))
        if Session:nominal_sample_rate() ~= rate or Session:get_block_size() ~= block then
            fail("the session does not run at the rate and block size asked for")
        end
        local dry = Session:new_audio_track(2, 2, nil, 1, "Dry", ARDOUR.PresentationInfo.max_order,
            ARDOUR.TrackMode.Normal, true):front()
        dry:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
        local automations = {}
        for _, lane in ipairs(lanes) do
            local track = Session:new_audio_track(lane.channels, lane.channels, nil, 1, lane.name,
                ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
            track:set_strict_io(lane.strict)
            local processor = new_lv2()
            if track:add_processor_by_index(processor, 0, nil, true) ~= 0 then fail("cannot insert the plug-in") end
            track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
            local insert = processor:to_insert()
            local c = control(insert, lane.label)
            local list = ARDOUR.LuaAPI.plugin_automation(processor, c.n)
            list:clear_list()
            for _, point in ipairs({ { 0, lane.from }, { 3.9, lane.from }, { 4, lane.to }, { 60, lane.to } }) do
                list:add(Temporal.timepos_t(math.floor(point[1] * rate)), point[2], false, false)
            end
            local automated = insert:to_automatable():automation_control(
                Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, c.port), false)
            automated:set_automation_state(ARDOUR.AutoState.Play)
            lane.track, lane.processor = track, processor
            automations[#automations + 1] = automated
        end
        Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop,
            ARDOUR.TransportRequestSource.TRS_UI)
        sleep(0.5)
        Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
        wait_for(3.0, function() return Session:transport_sample() end, function(at) return at > rate / 4 end)
        for _, lane in ipairs(lanes) do
            lane.early = level_of(lane.track)
            print_track("before", lane, lane.track, lane.processor)
        end
        local dry_level = level_of(dry)
        if Session:transport_sample() > 3.8 * rate then fail("the measurements before 4 s took too long") end
        wait_for(20.0, function() return Session:transport_sample() end, function(at) return at > 4.5 * rate end)
        if Session:transport_sample() <= 4.5 * rate then fail("the transport did not pass 4.5 s") end
        for _, lane in ipairs(lanes) do
            print_track("after", lane, lane.track, lane.processor)
            print(string.format("automated level track=%s before=%.1f after=%.1f dry=%.1f", lane.name, lane.early,
                level_of(lane.track), dry_level))
        end
        Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
        wait_for(2.0, function() return Session:transport_rolling() end, function(rolling) return not rolling end)
        for _, automated in ipairs(automations) do automated:set_automation_state(ARDOUR.AutoState.Off) end
    else
        if not load_session(session_dir, "kavo") then fail("cannot open the session again") end
        sleep(0.5)
        for _, lane in ipairs(lanes) do
            local track = Session:route_by_name(lane.name)
            if track:isnil() then fail("no track " .. lane.name) end
            print_track("reopened", lane, track, track:nth_plugin(0))
        end
    end
    Session:save_state("", false, false, false, false, false)
elseif mode == "layout" then
    local script_dir = debug.getinfo(1, "S").source:match("^@(.*)/[^/]*$") or "."
    local measure_layout = dofile(script_dir .. "/ardour_layout.lua")
    measure_layout({ session_dir = session_dir, sample_rate = sample_rate, channels = tonumber(arg[4]),
        strict = arg[5] == "strict", then_stereo = arg[6] == "then-stereo", fail = fail, new_plugin = new_lv2,
        set_plugin = set })
else
    fail("unknown mode " .. tostring(mode))
end
-- The session closes once its block above has ended, when nothing of it is left in Lua: a
-- track or processor Lua still held would outlive the session in Ardour 7.3 and reach into it
-- as the tool ends (its ports unregister through the deleted session).
collectgarbage()
close_session()
print("OK")
