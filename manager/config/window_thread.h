// The window's thread: whether code runs on it, and the waits on it that let window events run.
// Other threads hand it nothing through here: they wake it, and it takes their work from a queue
// of its own (the polling loop's outbox).
#pragma once

#include <functional>

// True on the thread that runs the window events (or when there is no application).
bool IsWindowThread();
// Runs pending window events when called on the window's thread, at most every few ms; does
// nothing on any other thread.
void PumpWindowEvents();
// Runs pending window events at once when called on the window's thread; nothing elsewhere.
// For waits on other threads whose work runs on the window's thread.
void RunWindowEvents();
// True on the window's thread of a running application: where RunWindowEventsUntil can wait.
bool CanRunWindowEvents();
// On the window's thread: runs window events as they come, sleeping between them, until done()
// holds or ms have passed (-1: no limit); true when done() held. Work another thread hands
// over runs at once; a thread that makes done() true without handing anything over calls
// WakeWindowThread(), so that the wait ends then and not at the next window event. Elsewhere
// (see CanRunWindowEvents) it does not wait: it returns done().
bool RunWindowEventsUntil(const std::function<bool()>& done, int ms = -1);
// Ends the window's thread's current wait for window events (from any thread).
void WakeWindowThread();
// Lets the device libraries run window events while a call on the window's thread waits for a
// terminal (they call the process-wide pump hook).
void InstallWindowPump();
