#include "Tooltray/ToolTrayClient/CToolTrayClient.h"

CToolTrayClient::CToolTrayClient(const char16_t* executablePath, const char16_t* host, uint16_t port,
                                 const char16_t* tracePath)
    : m_executablePath(executablePath), m_host(host), m_port(port), m_tracePath(tracePath) {}

CToolTrayClient::~CToolTrayClient() = default;
