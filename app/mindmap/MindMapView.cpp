/*
 * Turns announced heading trees into topics in the scene and reports the topic pressed back as a
 * text position. An announcement passes through onOutlineHeadingsBuilt() to rebuild(), which reads
 * the document's stored theme and layout, creates the topics and hands them to the scene. While a
 * topic's name is being typed, the announcement waits and onNodeEditingFinished() applies it. A
 * topic's data and m_headingsBySectionStart share one key, the section start, so the map has to be
 * emptied and refilled together with the tree.
 */
#include "app/mindmap/MindMapView.h"

#include "app/export/UserRecentChoice.h"
#include "app/helpers/AppHelper.h"
#include "app/mindmap/MindMapDocumentSettings.h"
#include "app/mindmap/view/MindMapEditingPopup.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/controls/CustomCornerWidget.h"
#include "appearance/mindmap/MindMapThemeFactory.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "tidytree/layout/LayoutEngine.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/tree/VisibleTree.h"
#include "utils/QtLog.h"

#include <QCommonStyle>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>

using tidytree::TreeGraphicsItem;
using tidytree::TreeGraphicsScene;
using tidytree::VisibleTree;

// The scene's initialiser reads m_themeName, so that member has to stay declared before m_scene in
// the class: members are initialised in the order of their declaration.
MindMapView::MindMapView(ProjectsTreeModel *projectsTreeModel, OpenFilesModel *openFilesModel, QWidget *parent)
    : tidytree::TreeGraphicsView(parent)
    , m_scrollBarStyle(new QCommonStyle())
    , m_cornerWidget(new CustomCornerWidget(this))
    , m_projectsTreeModel(projectsTreeModel)
    , m_openFilesModel(openFilesModel)
    , m_themeName(MindMapThemeFactory::defaultThemeName())
    , m_scene(new TreeGraphicsScene(MindMapThemeFactory::get()->getTheme(m_themeName), this))
    , m_editingPopup(new MindMapEditingPopup(this))
    , m_debugLabel(new QLabel(this))
    , m_contextMenu(new QMenu(this))
    , m_userRecentChoice(UserRecentChoice::get())
    , m_appHelper(new AppHelper(this))
{
    setObjectName(QStringLiteral("mindMapView"));
    // A child made after the scroll bars, so deleted after them.
    m_scrollBarStyle->setParent(this);
    m_debugLabel->hide();
    m_editingPopup->hide();
    m_scene->setDebugEnabled(debugEnabledSetting());
    m_scene->setTheme(MindMapThemeFactory::get()->getTheme(QString()), false);

    verticalScrollBar()->setObjectName(QStringLiteral("mindMapViewVerticalScrollBar"));
    horizontalScrollBar()->setObjectName(QStringLiteral("mindMapViewHorizontalScrollBar"));
    verticalScrollBar()->setStyle(m_scrollBarStyle);
    horizontalScrollBar()->setStyle(m_scrollBarStyle);
    setCornerWidget(m_cornerWidget);

    initContextMenu();
    setFrameShape(QFrame::NoFrame);
    // Called directly once, since the signals connected below report later changes only. It takes
    // the canvas colour from the scene's theme, so it has to follow setTheme().
    applyCurrentAppearance();
    applyCurrentLanguage();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &MindMapView::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &MindMapView::applyCurrentLanguage);

    setScene(m_scene);
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::outlineHeadingsBuilt, this, &MindMapView::onOutlineHeadingsBuilt);
    connect(bus, &SignalBus::undoMenuSelected, this, &MindMapView::onUndoMenuSelected);
    connect(bus, &SignalBus::redoMenuSelected, this, &MindMapView::onRedoMenuSelected);
    connect(bus, &SignalBus::mindMapThemeThumbnailCopyIconClicked, this,
            &MindMapView::onMindMapThemeThumbnailCopyIconClicked);
    connect(bus, &SignalBus::mindMapThemeThumbnailEditIconClicked, this,
            &MindMapView::onMindMapThemeThumbnailEditIconClicked);
    connect(bus, &SignalBus::mindMapThemeContentChanged, this, &MindMapView::onMindMapThemeContentChanged);
    connect(m_scene, &TreeGraphicsScene::mousePressed, this, &MindMapView::onMousePressed);
    connect(m_scene, &TreeGraphicsScene::ctrlShiftReturnTriggered, this, &MindMapView::onCtrlShiftReturnTriggered);
    connect(m_scene, &TreeGraphicsScene::mouseHoveredOnItem, this, &MindMapView::onMouseHoveredOnItem);
    connect(m_scene, &TreeGraphicsScene::mouseDraggingItem, this, &MindMapView::onMouseDraggingItem);
    connect(m_scene, &TreeGraphicsScene::mouseDroppedItem, this, &MindMapView::onMouseDroppedItem);
    connect(m_scene, &TreeGraphicsScene::nodeEditingStarted, this, &MindMapView::onNodeEditingStarted);
    connect(m_scene, &TreeGraphicsScene::nodeInsertingRequested, this, &MindMapView::onNodeInsertingRequested);
    // Queued, so the slot runs from the event loop after the scene's own handling of the edit has
    // returned.
    connect(m_scene, &TreeGraphicsScene::nodeTextEdited, this, &MindMapView::onNodeTextEdited,
            Qt::QueuedConnection);
    connect(m_scene, &TreeGraphicsScene::nodeDeletingRequested, this, &MindMapView::onNodeDeletingRequested);
    // After the edited text, which is queued as well.
    connect(m_scene, &TreeGraphicsScene::nodeEditingFinished, this, &MindMapView::onNodeEditingFinished,
            Qt::QueuedConnection);
    connect(m_editingPopup, &MindMapEditingPopup::btnEditingClicked, this, &MindMapView::onBtnEditingClicked);
}

MindMapView::~MindMapView() = default;

bool MindMapView::debugEnabledSetting()
{
    // False when the key is absent. The scene is given the value once, in the constructor, while
    // onMousePressed() asks again at each press that reaches a heading.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillory"),
                             QStringLiteral("Quillory"));
    return settings.value(QStringLiteral("mmDebugEnabled"), false).toBool();
}

tidytree::LayoutType MindMapView::layoutType() const
{
    return m_scene->layoutType();
}

TreeCanvasTheme MindMapView::theme() const
{
    return m_scene->theme();
}

void MindMapView::applyCurrentAppearance()
{
    // The corner between the scroll bars follows the application's appearance; the canvas keeps
    // the background of the map's theme.
    if (Appearance *appearance = Appearance::current())
        m_cornerWidget->setBackground(appearance->background);
    m_scene->setBackgroundBrush(QBrush(m_scene->themeRef().backgroundColor, Qt::SolidPattern));
}

void MindMapView::setLayoutType(tidytree::LayoutType layout)
{
    m_scene->setLayoutType(layout, true);
    emit canvasSceneContentUpdated();
    // Only the layout field of the row changes. For a document outside every open project nothing
    // is stored, so the choice lasts until the next rebuild(), which goes back to the standard
    // layout.
    MindMapDocumentSettings(m_projectsTreeModel, m_filePath).update([layout](FileMetadata &row) {
        row.setMindMapLayout(tidytree::LayoutEngine::layoutToName(layout));
    });
    m_editingPopup->hide();
}

void MindMapView::setThemeName(const QString &name)
{
    m_themeName = name;
    m_scene->setTheme(MindMapThemeFactory::get()->getTheme(name), true);
    m_scene->setBackgroundBrush(QBrush(m_scene->themeRef().backgroundColor, Qt::SolidPattern));
    emit canvasSceneContentUpdated();
    // As with the layout, a document without a project keeps the theme only until the next
    // rebuild(), which then takes the default one.
    MindMapDocumentSettings(m_projectsTreeModel, m_filePath).update([name](FileMetadata &row) {
        row.setMindMapTheme(name);
    });
    m_editingPopup->hide();
}

void MindMapView::onMindMapThemeContentChanged(const QString &themeName)
{
    // Setting the same name again fetches the theme by name and redraws the map with it; a change
    // to a theme not in use here needs no redraw.
    if (themeName == m_themeName)
        setThemeName(themeName);
}

void MindMapView::onOutlineHeadingsBuilt(const QString &filePath, OutlineHeadingListPtr outlineHeadings, bool)
{
    // A hidden map neither shows nor keeps the headings; it catches up with the first announcement
    // made while it is visible.
    if (!isVisible())
        return;
    if (filePath == m_filePath && topicBeingEdited()) {
        // A change of the text (another program's, say) while the writer
        // types a topic's name: the topic stays open until the name is in.
        m_deferredHeadings = std::move(outlineHeadings);
        // A flag of its own, because the waiting list may be null and must still replace the one
        // shown. A further announcement during the same edit overwrites the list, so only the
        // latest is applied.
        m_rebuildDeferred = true;
        return;
    }
    // These headings replace any that were waiting. Were the old ones kept, the end of an edit
    // could bring back an earlier tree, even that of another document.
    m_rebuildDeferred = false;
    m_deferredHeadings.reset();
    // The selection in another document's map means nothing here: Tab or
    // Delete would act on a topic never chosen in this one.
    if (!m_filePath.isEmpty() && filePath != m_filePath)
        m_scene->setSelectedPath({0});
    // Set before rebuild(), which uses the path to find the settings row and to name an artificial
    // root.
    m_filePath = filePath;
    m_outlineHeadings = std::move(outlineHeadings);
    m_editingPopup->hide();
    // With a null list the scene keeps its last tree, but the emptied map means that headingOf()
    // finds no heading for its topics.
    m_headingsBySectionStart.clear();
    if (!m_outlineHeadings)
        return;
    rebuild();
}

bool MindMapView::topicBeingEdited() const
{
    auto *item = dynamic_cast<TreeGraphicsItem *>(m_scene->focusItem());
    return item && item->isEditing();
}

void MindMapView::onNodeEditingFinished()
{
    // Runs after each edit, mostly with nothing waiting. Being queued, it may arrive when the
    // writer has already opened another topic; the headings then wait for the end of that edit.
    if (!m_rebuildDeferred || topicBeingEdited())
        return;
    m_rebuildDeferred = false;
    // The path needs no update, as headings are deferred only for the document already shown.
    m_outlineHeadings = std::move(m_deferredHeadings);
    m_editingPopup->hide();
    m_headingsBySectionStart.clear();
    if (m_outlineHeadings)
        rebuild();
}

std::shared_ptr<OutlineHeading> MindMapView::sameHeadingIn(const OutlineHeadingListPtr &list,
                                                           const std::shared_ptr<OutlineHeading> &heading) const
{
    if (!list || !heading || !m_outlineHeadings)
        return nullptr;
    // The heading's place in the tree shown: its index among its siblings,
    // from the top.
    std::vector<int> path;
    for (std::shared_ptr<OutlineHeading> h = heading; h; h = h->parent()) {
        const std::shared_ptr<OutlineHeading> parent = h->parent();
        const OutlineHeadingListPtr siblings = parent ? parent->children() : m_outlineHeadings;
        const auto found = std::find(siblings->begin(), siblings->end(), h);
        // The heading is not part of the tree shown, for instance because it was taken from an
        // earlier one.
        if (found == siblings->end())
            return nullptr;
        // The walk goes from the heading up, so each index is put in front. The third child of the
        // second top heading adds 2, then 1, giving {1, 2}; the loop below then takes entry 1 of
        // the list and entry 2 of its children.
        path.insert(path.begin(), int(found - siblings->begin()));
    }
    std::shared_ptr<OutlineHeading> same;
    OutlineHeadingListPtr level = list;
    for (int index : path) {
        if (!level || index >= int(level->size()))
            return nullptr;
        same = level->at(std::size_t(index));
        level = same->children();
    }
    // The same place is not enough: a heading inserted above moves its later siblings down by one,
    // and the path then leads to a different heading.
    if (!same || same->level() != heading->level() || same->text() != heading->text())
        return nullptr;
    return same;
}

// Needs a non-null m_outlineHeadings, which both callers check before the call.
void MindMapView::rebuild()
{
    m_headingsBySectionStart.clear();
    // Theme and layout start from the defaults each time, so a document without a row does not
    // inherit those of the document shown before.
    m_themeName = MindMapThemeFactory::defaultThemeName();
    tidytree::LayoutType layout = tidytree::Standard;
    const FileMetadata::Ptr row = MindMapDocumentSettings(m_projectsTreeModel, m_filePath).find();
    if (row) {
        m_themeName = row->mindMapTheme();
        layout = tidytree::LayoutEngine::layoutFromName(row->mindMapLayout());
    }
    m_scene->setTheme(MindMapThemeFactory::get()->getTheme(m_themeName), false);
    m_scene->setLayoutType(layout, false);
    m_scene->setBackgroundBrush(QBrush(m_scene->themeRef().backgroundColor, Qt::SolidPattern));

    std::shared_ptr<VisibleTree> root;
    const OutlineHeadingList &headings = *m_outlineHeadings;
    // A lone level-1 heading is the central topic itself. Otherwise the top headings hang under an
    // artificial root: two level-1 headings give it two children, and a lone level-2 heading gives
    // it one.
    if (headings.size() == 1 && headings.front()->level() == 1) {
        root = createVisibleNode(headings.front(), nullptr);
        m_rootChildCount = headings.front()->childrenCount();
    } else {
        m_rootChildCount = static_cast<qint32>(headings.size());
        QString rootText;
        if (row && !row->mindMapMainTopic().isEmpty())
            rootText = row->mindMapMainTopic();
        else
            rootText = QFileInfo(m_filePath).completeBaseName();
        root = m_scene->createNode(rootText, 0);
        for (const auto &heading : headings)
            createVisibleNode(heading, root);
    }
    m_scene->setVisibleTree(root);
    // Has to follow setVisibleTree(), as it looks for the selected or central item in the scene.
    ensureCurrentItemVisible();
    emit canvasSceneContentUpdated();
    emit hideProgressLayer();
}

std::shared_ptr<VisibleTree> MindMapView::createVisibleNode(std::shared_ptr<OutlineHeading> heading,
                                                            std::shared_ptr<VisibleTree> parent)
{
    if (!heading)
        return nullptr;
    // The key stored here and the node's data below are the same number, which is how a pressed or
    // edited topic leads back to its heading.
    m_headingsBySectionStart[heading->sectionStart()] = heading;
    // Depth is 0 for a heading that is the root and 1 for top headings under an artificial root.
    auto node = m_scene->createNode(heading->text(), parent ? parent->depth + 1 : 0);
    node->data = heading->sectionStart();
    for (const auto &child : *heading->children())
        createVisibleNode(child, node);
    // Each node attaches itself to its parent, so the recursive calls above can ignore the result.
    // Siblings are visited in list order and keep it.
    if (parent)
        parent->addChild(node);
    return node;
}

void MindMapView::ensureCurrentItemVisible()
{
    // A selected topic is scrolled into view only as far as needed, with a margin of 50 pixels;
    // without a selection the view centres on the central topic.
    if (TreeGraphicsItem *selected = m_scene->selectedItem())
        ensureVisible(selected, 50, 50);
    else if (TreeGraphicsItem *central = m_scene->centralItem())
        centerOn(central);
}

std::shared_ptr<OutlineHeading> MindMapView::headingOf(const QVariant &nodeData) const
{
    // An invalid variant would convert to 0, which can be the section start of a real heading, so
    // it has to be ruled out before the lookup.
    if (!nodeData.isValid())
        return nullptr;
    const auto found = m_headingsBySectionStart.find(nodeData.toInt());
    return found == m_headingsBySectionStart.end() ? nullptr : found->second;
}

void MindMapView::onMousePressed()
{
    const QList<QGraphicsItem *> selected = m_scene->selectedItems();
    QtLog::debug() << "MindMapView::onCanvasSceneMousePressed - selectedItems=" << selected.size();
    // Sent for every press, before the selection is examined, so listeners also hear of presses on
    // empty canvas.
    emit canvasSceneMousePressed();
    // With no topic or several selected there is no single heading to report, so the popup goes
    // and no selection change is sent.
    if (selected.size() != 1) {
        m_editingPopup->hide();
        return;
    }
    auto *item = dynamic_cast<TreeGraphicsItem *>(selected.first());
    if (!item || !item->node())
        return;
    const std::shared_ptr<VisibleTree> node = item->node();
    const int key = node->data.toInt();
    const auto found = m_headingsBySectionStart.find(key);
    if (found == m_headingsBySectionStart.end())
        return;
    if (debugEnabledSetting()) {
        const auto box = node->boundingBox;
        const QRectF rect = item->boundingRect();
        // Each arg() fills the lowest-numbered marker left, so the chained calls must stay in the
        // order %1 to %12. A node without a bounding box shows zeros for it.
        m_debugLabel->setText(QStringLiteral("node: (%1, %2, %3, %4), bbox: (%5, %6, %7, %8), item: (%9, %10, %11, %12)")
                                  .arg(node->x).arg(node->y).arg(node->width).arg(node->height)
                                  .arg(box ? box->minX : 0).arg(box ? box->minY : 0)
                                  .arg(box ? box->maxX : 0).arg(box ? box->maxY : 0)
                                  .arg(item->pos().x()).arg(item->pos().y()).arg(rect.width()).arg(rect.height()));
        m_debugLabel->adjustSize();
        m_debugLabel->move(5, 5);
        m_debugLabel->show();
        m_debugLabel->raise();
    }
    const std::shared_ptr<OutlineHeading> heading = found->second;
    QtLog::debug() << "MindMapView::onMousePressed " << "- sectionStart=" << key
                   << ", headingTextStart=" << heading->textStart();
    // Listeners get the position where the heading's text starts, not the section start, which
    // serves only as the key.
    emit SignalBus::get()->mindMapSelectionChanged(heading->textStart());
}
