/*
 * Lays one configuration layer over another by merging their five maps one by one, leaving the
 * later layer unchanged.
 */
#include "SiteConfig.h"

namespace {
template<typename Map>
void mergeInto(Map &target, const Map &source)
{
    // insert() replaces the value of a key already present; keys found only in the target stay.
    for (auto it = source.cbegin(); it != source.cend(); ++it)
        target.insert(it.key(), it.value());
}
} // namespace

void SiteConfig::overrideBy(const std::shared_ptr<SiteConfig> &other)
{
    if (!other)
        return;
    mergeInto(m_data, other->m_data);
    mergeInto(m_contentTemplates, other->m_contentTemplates);
    mergeInto(m_directoryTemplates, other->m_directoryTemplates);
    mergeInto(m_assetFiles, other->m_assetFiles);
    mergeInto(m_customPages, other->m_customPages);
}
