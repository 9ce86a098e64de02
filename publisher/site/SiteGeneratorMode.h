/*
 * What a site is generated for; run mode marks blocks and keeps empty templates.
 */
#pragma once

enum SiteGeneratorMode {
    SITE_GENERATOR_EXPORT = 0,
    SITE_GENERATOR_RUN = 1,
    SITE_GENERATOR_PUBLISH = 2,
};
