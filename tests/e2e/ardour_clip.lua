ardour {
	["type"]    = "dsp",
	name        = "Kavo Clip",
	category    = "Utility",
	license     = "MIT",
	author      = "Kavo - Sedna tests",
	description = "Plays a fixed clip on every channel once told to, silence before"
}

-- Installed by ardour_hosts_vst3.sh where Ardour looks for Lua DSP scripts. The session
-- script sets the first value of the shared memory to start the clip; it then plays from
-- its first sample, the same on every channel. HostTests.cpp makes the same clip
-- (kavoClipSample): a 2 kHz cosine and white noise from a 32-bit linear congruential
-- generator, both in double precision.

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local position, state = 0, 1

function dsp_init (rate)
	self:shmem ():allocate (1)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	local started = self:shmem ():to_float (0):array ()[1] ~= 0
	for c = 1, #outs do
		ARDOUR.DSP.memset (outs[c], 0, n_samples)
	end
	if not started then return end
	local first = outs[1]:array ()
	for s = 1, n_samples do
		state = (state * 1664525 + 1013904223) & 0xffffffff
		local noise = state / 4294967296.0 * 2.0 - 1.0
		first[s] = 0.3 * math.cos (2.0 * math.pi * 2000.0 * position / 48000.0) + 0.1 * noise
		position = position + 1
	end
	for c = 2, #outs do
		ARDOUR.DSP.copy_vector (outs[c], outs[1], n_samples)
	end
end
