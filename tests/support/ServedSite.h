#pragma once

#include "support/HttpTestClient.h"
#include "publisher/server/ProjectSiteRunner.h"

#include <memory>

// Serves a site generated for the local server (SITE_GENERATOR_RUN) on free
// local ports from about firstPort: the web page server at the first of them,
// the live-reload socket within the ten above it. The caller owns the runner;
// null when no free ports were found or either server did not start. base,
// when given, receives the first port.
inline ProjectSiteRunner *serveGeneratedSite(ProjectSiteGenerator *generator, quint16 firstPort, int changeDelayMs,
                                             quint16 *base = nullptr)
{
    const quint16 start = freeBasePort(firstPort);
    if (start == 0)
        return nullptr;
    auto runner = std::make_unique<ProjectSiteRunner>(generator, nullptr);
    runner->setChangeDelay(changeDelayMs);
    runner->setStartPorts(start, start + 10);
    if (!runner->startWebSocketServer() || !runner->startHttpServer())
        return nullptr;
    if (base)
        *base = start;
    return runner.release();
}
