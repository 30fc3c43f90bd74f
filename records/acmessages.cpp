// The message queue to the traffic manager.
#include "records/acmessages.h"

std::mutex g_acMessageMutex;
std::vector<AcMessage> g_acMessages;

void gf_postAcMessage(const AcMessage& message)
{
    std::lock_guard lock(g_acMessageMutex);
    g_acMessages.push_back(message);
}
