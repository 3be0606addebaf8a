#pragma once

// The program's chat window of a room, waited for until it shows a text.

#include "Chat/ChatDocument.h"
#include "Chat/ChatInstallation.h"
#include "Chat/ChatManager.h"
#include "Conversation/KCWebView.h"
#include "ParleyProgram.h"
#include "TestSupport.h"

namespace parley::shell::test {

// The window of the room `key` once it shows `text` (10 s at most); null
// when none does.
inline parley::ChatDocument *chatWindowShowing(ParleyProgram &program, const QString &key, const QString &text)
{
    parley::ChatDocument *found = nullptr;
    const auto shows = [&] {
        found = program.chats().manager().chatDocumentForSessionKey(key);
        return found && found->transcript()->toPlainText().contains(text);
    };
    parley::test::waitUntil(shows, 10000);
    return shows() ? found : nullptr;
}

} // namespace parley::shell::test
