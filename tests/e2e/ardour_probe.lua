ardour {
	["type"]    = "dsp",
	name        = "Kavo Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Kavo - Sedna tests",
	description = "Passes the audio through unchanged; sums each channel's power and its power at a resonance and around it"
}

-- Installed by ardour_hosts_vst3.sh where Ardour looks for Lua DSP scripts. The shared
-- memory holds: the number of blocks measured, then per channel the mean power of each
-- block and, per frequency below, its power in that block (a Goertzel filter per block).
-- ardour_hosts_vst3.lua reads the sums and clears them.
local frequencies = { 2000, 1000, 1250, 1600, 2500, 3150, 4000 } -- the resonance first
local slots = 1 + #frequencies
local channels = 2

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local coefficients = {}

function dsp_init (rate)
	for i, f in ipairs (frequencies) do
		coefficients[i] = 2 * math.cos (2 * math.pi * f / rate)
	end
	self:shmem ():allocate (1 + channels * slots)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	local sums = self:shmem ():to_float (0):array ()
	for c = 1, #ins do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
		if c <= channels then
			local x = ins[c]:array ()
			local base = 1 + (c - 1) * slots
			local power = 0
			for s = 1, n_samples do
				power = power + x[s] * x[s]
			end
			sums[base + 1] = sums[base + 1] + power / n_samples
			for i = 1, #frequencies do
				local k, s1, s2 = coefficients[i], 0, 0
				for s = 1, n_samples do
					s1, s2 = x[s] + k * s1 - s2, s1
				end
				sums[base + 1 + i] = sums[base + 1 + i] + (s1 * s1 + s2 * s2 - k * s1 * s2) / n_samples
			end
		end
	end
	sums[1] = sums[1] + 1
end
