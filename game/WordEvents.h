// WordEvents.h — spoken words as the game window's events.
//
// The listening service (the Listener) hands every recognised class to
// a word callback on its own thread; the game's callback is DeliverWord.
// Classes 1..18 become WordEvents (kWordEvent, id kGameWindowId) carrying
// ClassToWord(cls), 19 and 20 a HelpToggleEvent, anything else a WordEvent
// with kWordUnrecognised (-7). Events are queued, so the window handles
// them later on the GUI thread, in order. A null target posts nothing.
#pragma once

class wxEvtHandler;

void DeliverWord(wxEvtHandler *target, int cls);
