-- Loaded by the Ardour host scripts (ardour_hosts_vst3.lua, ardour_hosts_lv2.lua) with dofile.
-- Returns measure_layout(args): the plug-in on a track of args.channels channels, with or
-- without strict I/O, fed Gaussian noise through one of Ardour's own equalisers, which raises
-- a narrow resonance at 2 kHz. Probes (ardour_probe.lua) before and after the plug-in measure
-- each channel's level and how far the resonance stands above its neighbourhood, printed as
-- "measure" lines for the caller to judge. With args.then_stereo the plug-in is measured once
-- as inserted, then given two outputs in Ardour's pin set-up, with the track's channel wired to
-- both its inputs, and measured again.
-- The session stays open: the caller closes it once this returns, when Lua holds nothing of it.
-- args: session_dir, sample_rate, channels, strict, then_stereo, fail(message),
--       new_plugin() (the plug-in's processor), set_plugin(processor, label, value).
return function(args)
    local fail = args.fail
    local backend = AudioEngine:set_backend("None (Dummy)", "", "")
    if not backend then fail("no dummy audio backend") end
    backend:set_device_name("Gaussian White Noise")
    if not create_session(args.session_dir, "kavo", args.sample_rate) then fail("cannot create a session") end
    local tracks = Session:new_audio_track(args.channels, args.channels, nil, 1, "Kavo",
        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    if tracks:size() ~= 1 then fail("cannot add an audio track") end
    local track = tracks:front()
    track:set_strict_io(args.strict)

    local equaliser = ARDOUR.LuaAPI.new_plugin(Session, "ACE EQ", ARDOUR.PluginType.LV2, "")
    if equaliser:isnil() then fail("Ardour has no ACE EQ") end
    local before = ARDOUR.LuaAPI.new_luaproc(Session, "Kavo Probe")
    local after = ARDOUR.LuaAPI.new_luaproc(Session, "Kavo Probe")
    if before:isnil() or after:isnil() then fail("Ardour does not find the probe script") end
    local processor = args.new_plugin()
    -- Each goes in first, so the chain runs equaliser, probe, plug-in, probe.
    for _, p in ipairs({ after, processor, before, equaliser }) do
        if track:add_processor_by_index(p, 0, nil, true) ~= 0 then fail("cannot insert a processor") end
    end
    -- The equaliser's controls by label, numbered as Ardour numbers an LV2 plug-in's controls.
    local eq_plugin, eq_controls, n = equaliser:to_insert():plugin(0), {}, 0
    for port = 0, eq_plugin:parameter_count() - 1 do
        if eq_plugin:parameter_is_control(port) then
            eq_controls[eq_plugin:parameter_label(port)] = n
            n = n + 1
        end
    end
    for label, value in pairs({ ["Frequency 1"] = 2000, ["Gain 1"] = 12, ["Bandwidth 1"] = 0.25,
                                ["Filter 1"] = 1, ["Enable"] = 1 }) do
        if not eq_controls[label] or not ARDOUR.LuaAPI.set_processor_param(equaliser, eq_controls[label], value) then
            fail("cannot set the equaliser's \"" .. label .. "\"")
        end
    end
    -- No make-up gain, so that the plug-in's output keeps the input's level but for what it cuts and shapes.
    args.set_plugin(processor, "Volume max", 0)

    track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)

    local function take(probe)
        local memory = probe:to_insert():plugin(0):to_luaproc():shmem()
        local sums, copy = memory:to_float(0):array(), {}
        for i = 1, 17 do copy[i] = sums[i] end
        memory:clear()
        return copy
    end
    local function db(x) return 10 * math.log(x, 10) end
    -- Channel c (from 0) of a probe's sums: mean level, and the resonance over its neighbourhood.
    local function levels(sums, c)
        local base = 2 + 8 * c
        local around = 0
        for i = 2, 7 do around = around + sums[base + i] end
        return db(sums[base] / sums[1]), db(sums[base + 1] / (around / 6))
    end

    local insert = processor:to_insert()
    local function measure(phase)
        sleep(1.5) -- the plug-in settles on the signal
        take(before)
        take(after)
        sleep(2.0)
        local input, output = take(before), take(after)
        local n_in, n_out = insert:input_streams():n_audio(), insert:output_streams():n_audio()
        for c = 0, n_out - 1 do
            local input_db, input_prominence = levels(input, math.min(c, n_in - 1))
            local output_db, output_prominence = levels(output, c)
            print(string.format("measure phase=%s in=%d out=%d channel=%d inputDb=%.2f outputDb=%.2f "
                .. "inputProminenceDb=%.2f outputProminenceDb=%.2f", phase, n_in, n_out, c, input_db, output_db,
                input_prominence, output_prominence))
        end
    end

    measure("inserted")
    if args.then_stereo then
        local audio, two = ARDOUR.DataType("audio"), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
        if not track:customize_plugin_insert(processor, 1, two, two) then fail("cannot give the plug-in two outputs") end
        local inputs, outputs = insert:input_map(0), insert:output_map(0)
        inputs:set(audio, 1, 0)
        outputs:set(audio, 1, 1)
        insert:set_input_map(0, inputs)
        insert:set_output_map(0, outputs)
        measure("stereo")
    end
    Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
end
