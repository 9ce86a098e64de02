#include "core/text/PartialResourceLoader.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"

QString PartialResourceLoader::getPartial(const QString &name)
{
    QtLog::debug() << "PartialResourceLoader::getPartial - name=" << name;
    if (!name.startsWith(QLatin1String(":/"))) {
        QtLog::warning() << "PartialResourceLoader::getPartial - refused, not a resource path, name=" << name;
        return QString();
    }
    // A missing resource is logged by the reader and gives an empty partial.
    return FileUtils::readFileToString(name, nullptr, "UTF-8");
}
