// Process-wide hook that lets the host program run its pending window events while a
// library waits or transfers. Nothing runs until a program installs a hook.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*PlatformPumpHook)(void* context);

// Installs the hook (null removes it). Set it before any transfer starts.
void PlatformSetPumpHook(PlatformPumpHook hook, void* context);
// Runs the hook once, on the calling thread.
void PlatformPump(void);
// Asks every transfer that waits through the libraries' default progress callback to end
// (nonzero), or lets them run again (0): how a closing program stops exchanges on any thread.
void PlatformSetCancel(int cancel);
int PlatformCancelled(void);

#ifdef __cplusplus
}
#endif
