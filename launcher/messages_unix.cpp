#include "messages.h"

#include <cstdio>

// A Unix program's messages always go to standard error; a parent that closed it chose so.
bool messagesReachStandardError()
{
    return true;
}

void deliverMessage(const QByteArray &text)
{
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
}

void showHeldMessages()
{
}
