// The window's thread and the work of other threads that must run on it. Device work runs off
// the window's thread; what it brings back is stored and shown on it.
#pragma once

#include <functional>

// True on the thread that runs the window events (or when there is no application).
bool IsWindowThread();
// Runs f on the window's thread and returns when it has run: at once on that thread, else
// queued there. The window's thread must not wait for the caller without running its events.
void OnWindowThread(const std::function<void()>& f);
// Runs f on the window's thread without waiting for it: at once on that thread, else queued
// behind what this thread queued there before, and ahead of what it queues after.
void PostToWindowThread(std::function<void()> f);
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
