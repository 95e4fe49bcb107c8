/*
 * Turns one recogniser class into a queued wx command event for the game window, retyping help
 * classes as the help toggle.
 */
#include "WordEvents.h"

#include <wx/event.h>

#include "events.h"
#include "words.h"

void DeliverWord(wxEvtHandler *target, int cls) {
    if (!target) return;
    wxCommandEvent event(kWordEvent, kGameWindowId);
    if (IsHelpClass(cls))
        event.SetEventType(kHelpToggleEvent);
    else
        event.SetInt(ClassToWord(cls));
    wxQueueEvent(target, event.Clone());
}
