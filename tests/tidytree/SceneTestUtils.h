#pragma once

#include "tidytree/json/TreeUtils.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/theme/TreeCanvasTheme.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>

// Themes and trees for the mind-map scene tests.
namespace SceneTestUtils {

using tidytree::TreeGraphicsScene;
using tidytree::VisibleTree;
using tidytree::VisibleTreePtr;

// A compiled-in theme by name ("Business Blue").
inline TreeCanvasTheme builtInTheme(const QString &name)
{
    QFile file(QStringLiteral(":/mindmap/themes/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return TreeCanvasTheme();
    return TreeCanvasTheme::fromJsonStr(QString::fromUtf8(file.readAll()));
}

// A plain theme with round numbers: every topic style the same, changed by
// the given keys (canvas keys at the top, "mainTopic.x" style keys below).
inline TreeCanvasTheme plainTheme(const QVariantMap &changes = QVariantMap())
{
    QJsonObject style{{"backgroundColor", "#dddddd"}, {"backgroundShape", "Rectangle"}, {"textColor", "#202020"},
                      {"textColorEditing", "#aa0000"}, {"borderWidth", 1}, {"borderColor", "#333333"},
                      {"fontPixelSize", 14}, {"lineStyle", "RightAngle"}, {"lineWidth", 2}, {"paddingLeft", 10},
                      {"paddingRight", 10}, {"paddingTop", 5}, {"paddingBottom", 5}, {"marginParental", 20},
                      {"marginSibling", 6}, {"maxContentWidth", 200}};
    QJsonObject canvas{{"backgroundColor", "#ffffff"}, {"branchLineColors", QJsonArray{"#ff0000", "#00aa00", "#0000ff"}},
                       {"branchSpacing", 10}, {"selectionPadding", 3}, {"selectionBorderColor", "#3670d0"},
                       {"hoveredBorderColor", "#7f9ccc"}, {"dragAndDropHighlightColor", "#ff6464"}};
    QJsonObject central = style;
    QJsonObject main = style;
    QJsonObject sub = style;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue value = QJsonValue::fromVariant(it.value());
        if (key.startsWith(QLatin1String("centralTopic.")))
            central.insert(key.mid(13), value);
        else if (key.startsWith(QLatin1String("mainTopic.")))
            main.insert(key.mid(10), value);
        else if (key.startsWith(QLatin1String("subtopic.")))
            sub.insert(key.mid(9), value);
        else
            canvas.insert(key, value);
    }
    canvas.insert("centralTopic", central);
    canvas.insert("mainTopic", main);
    canvas.insert("subtopic", sub);
    return TreeCanvasTheme::fromJsonStr(QString::fromUtf8(QJsonDocument(canvas).toJson()));
}

// A tree sized by the scene from a shape: counts[0] main topics, each with
// counts[1] subtopics, each with counts[2] ... Texts "T<path>".
inline VisibleTreePtr shapedTree(TreeGraphicsScene *scene, const QList<int> &counts, const QString &rootText = "Root")
{
    VisibleTreePtr root = scene->createNode(rootText, 0);
    std::vector<std::pair<VisibleTreePtr, QString>> level{{root, QString()}};
    for (int depth = 0; depth < counts.size(); ++depth) {
        std::vector<std::pair<VisibleTreePtr, QString>> next;
        for (const auto &entry : level) {
            for (int k = 0; k < counts[depth]; ++k) {
                const QString label = entry.second + QString::number(k + 1);
                VisibleTreePtr child = scene->createNode(QStringLiteral("Topic %1").arg(label), depth + 1);
                child->data = label;
                entry.first->addChild(child);
                next.emplace_back(child, label + QLatin1Char('.'));
            }
        }
        level = std::move(next);
    }
    return root;
}

// The topic items of a scene, in the scene's order.
inline QList<tidytree::TreeGraphicsItem *> topicItems(QGraphicsScene *scene)
{
    QList<tidytree::TreeGraphicsItem *> result;
    for (QGraphicsItem *item : scene->items()) {
        if (auto *topic = dynamic_cast<tidytree::TreeGraphicsItem *>(item))
            result << topic;
    }
    return result;
}

// The compiled-in sample heading tree, sized by the scene.
inline VisibleTreePtr sampleTree(TreeGraphicsScene *scene)
{
    return scene->rebuildVisibleTree(tidytree::TreeUtils::loadVisualTreeFromResource(":/mindmap/sample.json"));
}

} // namespace SceneTestUtils
