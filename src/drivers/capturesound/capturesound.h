// Test hooks of the capture sound driver plug-in. They are exported under
// their C names, so a test that loaded the plug-in finds them with dlsym on
// its handle. They act on the plug-in's one capture: the ring of pulled
// frames, the counters and the options, which all driver objects of the
// plug-in share. Options take effect at the next InitSound (mode, failure,
// WAV file) or the next validity check.
#pragma once

extern "C" {

// Empties the ring, zeroes the counters and puts every option back: thread
// mode, InitSound succeeds, objects report themselves usable, no WAV file.
void CaptureSoundReset(void);
// 1: InitSound starts no audio thread; frames come only from CaptureSoundPump.
void CaptureSoundSetManual(int manual);
// Non-zero: InitSound fails with -1.
void CaptureSoundSetFailInit(int fail);
// Non-zero: operator int reports 0.
void CaptureSoundSetInvalid(int invalid);
// Also write the pulled frames to this WAV file (32-bit float stereo,
// 44100 Hz); null or "" for none. The path is copied.
void CaptureSoundSetWavFile(const char* path);

// Pulls frames frames synchronously on the calling thread, through the same
// fill loop the audio thread uses. The frames pulled, or -1 when no driver
// was started in manual mode.
int CaptureSoundPump(int frames);
// Moves up to maxFrames of the oldest captured frames (two floats each) to
// out; the number moved.
int CaptureSoundRead(float* out, int maxFrames);
// Frames waiting in the ring (it keeps the newest 131072).
int CaptureSoundAvailable(void);
// Frames pulled since the last reset.
long long CaptureSoundFramesPulled(void);
// The results of the GetSamples calls of the last fill, at most max of them;
// the number of calls.
int CaptureSoundLastPull(int* results, int max);
// 1 while a driver object of the plug-in is started.
int CaptureSoundRunning(void);
// Driver objects that exist.
int CaptureSoundInstances(void);

}
