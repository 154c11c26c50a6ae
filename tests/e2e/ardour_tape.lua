ardour {
	["type"]    = "dsp",
	name        = "Kavo Tape",
	category    = "Utility",
	license     = "MIT",
	author      = "Kavo - Sedna tests",
	description = "Passes the audio through unchanged; records the first channel from its first sound on"
}

-- Installed by ardour_hosts_vst3.sh where Ardour looks for Lua DSP scripts. The shared
-- memory holds the number of samples recorded, then the samples: the first channel from
-- its first sample that is not zero, until the memory is full.
local length = 4 * 48000

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	self:shmem ():allocate (1 + length)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	for c = 1, #ins do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
	local tape = self:shmem ():to_float (0):array ()
	local count = math.floor (tape[1])
	if count >= length then return end
	local x = ins[1]:array ()
	for s = 1, n_samples do
		if count > 0 or x[s] ~= 0 then
			tape[2 + count] = x[s]
			count = count + 1
			if count >= length then break end
		end
	end
	tape[1] = count
end
