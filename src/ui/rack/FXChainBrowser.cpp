// The rack page's chain browser: the capsule's stepping, menu and favourite heart, SAVE CHAIN and
// LOAD.... Message thread only.

#include "processor/EditorLink.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/presets/WriteFailureText.h"
#include "ui/rack/FXRackViewComponent.h"
#include "ui/rack/chains/FXChainFiles.h"

#include <algorithm>

namespace VynUI
{
namespace
{
// The hearts are written as UTF-8 bytes and go through fromUTF8, because juce::String's plain char
// constructor expects ASCII.
const juce::String blackHeart = juce::String::fromUTF8("\xe2\x99\xa5");
const juce::String whiteHeart = juce::String::fromUTF8("\xe2\x99\xa1");

// The heart goes into the menu text alone. Choices come back as item ids, so the decorated text is
// not looked up again and the heart needs no stripping.
juce::String withHeart(const juce::String& name, bool favorite)
{
    return favorite ? name + "  " + blackHeart : name;
}

// Keeps the order and the ids of the items it is given, so a choice made inside a submenu reaches
// handleChainMenuResult as the number buildChainMenuModel assigned. The menu refers to `look`
// without owning it.
juce::PopupMenu menuOf(const std::vector<FXRackViewComponent::ChainMenuItem>& items, juce::LookAndFeel* look)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(look);
    for (const auto& item : items)
        menu.addItem(item.id, item.text, item.enabled, item.ticked);
    return menu;
}
} // namespace

// Rebuilds the list from the chains folder itself, without its subfolders. Positions in this list
// are what selectUserPreset and the user item ids count in. No chain is loaded here and the
// capsule is not touched.
void FXRackViewComponent::refreshPresetList()
{
    userChainFiles.clear();
    for (const auto& file :
         getFXChainsDirectory().findChildFiles(juce::File::findFiles, false, juce::String("*") + fxChainExtension))
        userChainFiles.push_back(file);
    std::sort(userChainFiles.begin(), userChainFiles.end(),
              [](const juce::File& a, const juce::File& b)
              {
                  // Case is ignored first, so "bass" sorts before "Lead". Names that differ in
                  // case alone, possible on a case-sensitive disk, are then compared exactly,
                  // which keeps their order the same from one scan to the next.
                  const int byName = a.getFileName().compareIgnoreCase(b.getFileName());
                  return byName != 0 ? byName < 0 : a.getFileName().compare(b.getFileName()) < 0;
              });
}

// The name alone is the key, so a factory chain and a user file of the same name share one
// favourite mark.
bool FXRackViewComponent::isChainFavorite(const juce::String& displayName) const
{
    return favoriteChains.count(displayName.toStdString()) > 0;
}

// The early return spares a repaint when the capsule already shows this name and heart, which lets
// followRackSource be called freely after anything that may have changed the rack.
void FXRackViewComponent::showInCapsule(const juce::String& text, bool favorite)
{
    if (presetBar.presetName == text && presetBar.currentIsFavorite == favorite)
        return;
    presetBar.presetName = text;
    presetBar.currentIsFavorite = favorite;
    presetBar.repaint();
}

// Derives the current index, the user flag and the capsule from what the link says the rack came
// from, and applies nothing to the rack. Code that changes the source must tell the link first and
// call this afterwards, or the capsule shows the previous source.
void FXRackViewComponent::followRackSource()
{
    using Kind = VynDSP::RackSource::Kind;
    const auto& source = link.rackSource();
    // Stays -1 when the rack came from something other than a chain, or when its chain is no
    // longer in the list. The menu then ticks no entry, and navigatePresetDelta starts from an end
    // of the list.
    currentChainIndex = -1;
    currentChainIsUser = source.kind() == Kind::userChain;
    if (source.kind() == Kind::factoryChain)
    {
        const auto& factory = getFactoryFXChains();
        for (size_t i = 0; i < factory.size() && currentChainIndex < 0; ++i)
            if (factory[i].name == source.name())
                currentChainIndex = static_cast<int>(i);
    }
    else if (currentChainIsUser)
    {
        // User chains are matched by file name without extension, the same name selectUserPreset
        // and makeListedFileCurrent hand to the link. The search ends at the first match, because
        // the index is then no longer negative.
        for (size_t j = 0; j < userChainFiles.size() && currentChainIndex < 0; ++j)
            if (userChainFiles[j].getFileNameWithoutExtension() == source.name())
                currentChainIndex = static_cast<int>(j);
    }
    // The isChain test keeps the heart empty for a program that happens to share its name with a
    // favourite chain.
    const bool favorite = source.isChain() && isChainFavorite(source.name());
    // The mark is added for display only. The favourite lookup above uses the bare name, so an
    // edited chain keeps its heart.
    if (link.rackChangedSinceSource())
        showInCapsule(source.name() + changedMark, favorite);
    else
        showInCapsule(source.name(), favorite);
}

void FXRackViewComponent::toggleCurrentFavorite()
{
    // Only a chain is a favourite: the name of a program the rack came from is not one.
    const auto& source = link.rackSource();
    const auto name = source.name();
    if (source.isChain() && name.isNotEmpty())
    {
        const auto key = name.toStdString();
        // Its own inverse: erase returns 0 when the name was not in the set, and the name is then
        // inserted. Running it a second time therefore restores the set after a failed write.
        const auto flip = [&]
        {
            if (favoriteChains.erase(key) == 0)
                favoriteChains.insert(key);
        };
        flip();
        // A mark the file does not keep would be gone at the next start: it is taken back.
        if (const auto written = saveFavoritesToDisk(); written.failed())
        {
            flip();
            if (onFailure)
                onFailure(couldNotWriteText("FAVORITE CHAIN", name, written));
        }
    }
    // The capsule flipped its heart before it called: it shows the stored state again.
    presetBar.currentIsFavorite = source.isChain() && isChainFavorite(name);
    presetBar.repaint();
}

void FXRackViewComponent::loadFavoritesFromDisk()
{
    readChainFavorites(favoriteChains);
}

juce::Result FXRackViewComponent::saveFavoritesToDisk() const
{
    return writeChainFavorites(favoriteChains);
}

// Steps through one ring made of the factory chains followed by the user files, and wraps at both
// ends. With 10 factory chains and 3 files, t is 13: from the last file p is 12, and a step
// forward gives 13 % 13 = 0, the first factory chain.
void FXRackViewComponent::navigatePresetDelta(int delta)
{
    const int c = static_cast<int>(getFactoryFXChains().size());
    const int t = c + static_cast<int>(userChainFiles.size());
    if (t == 0)
        return;
    // With no chain current, the first step forward goes to the first chain, the first step back
    // to the last.
    const int p = currentChainIndex < 0 ? (delta > 0 ? -1 : 0) : currentChainIndex + (currentChainIsUser ? c : 0);
    // The remainder of a negative number is negative in C++, hence the added t. With t = 13 and no
    // current chain, a step back gives -1 % 13 = -1, then 12, which is user file 2 when c is 10.
    const int next = ((p + delta) % t + t) % t;
    if (next < c)
        selectFactoryPreset(next);
    else
        selectUserPreset(next - c);
}

// Changes the rack's settings and order but not its recorded source. The select methods follow it
// with rackTookChain and then followRackSource, so that the capsule names the chain just applied.
void FXRackViewComponent::applyChain(const FXChainPreset& chain)
{
    // The chain's name and order are part of the load's undo step, with its settings.
    link.noteEdit(EditedState::rack);
    // The order first: applying the settings lays the canvas out again.
    link.setRackSlotOrder(chain.slotOrder);
    applyFXChainPreset(parameters, canvas, chain);
}

// The counterpart of applyChain, used for saving. captureCurrentFXChain is given the parameters
// and the name, while the slot order is read from the link here: entry p of the order is the slot
// found at rack position p.
FXChainPreset FXRackViewComponent::captureChain(const juce::String& name) const
{
    auto chain = captureCurrentFXChain(parameters, name);
    std::array<int, FXChainPreset::numSlots> order {};
    for (int position = 0; position < FXChainPreset::numSlots; ++position)
        order[static_cast<size_t>(position)] = link.rackSlotAt(position);
    chain.slotOrder = order;
    return chain;
}

bool FXRackViewComponent::selectFactoryPreset(int index)
{
    const auto& factory = getFactoryFXChains();
    if (index < 0 || index >= static_cast<int>(factory.size()))
        return false;
    applyChain(factory[static_cast<size_t>(index)]);
    link.rackTookChain(VynDSP::RackSource::Kind::factoryChain, factory[static_cast<size_t>(index)].name);
    followRackSource();
    return true;
}

// Returns false for an index outside the list or a file that cannot be read. The file is read into
// a local chain first, so a failed read leaves the rack, its source and the capsule as they were.
bool FXRackViewComponent::selectUserPreset(int index)
{
    if (index < 0 || index >= static_cast<int>(userChainFiles.size()))
        return false;
    // A reference into the list: the list must not be rebuilt before the last use of `file` below.
    const auto& file = userChainFiles[static_cast<size_t>(index)];
    FXChainPreset chain;
    if (readChainFile(file, chain).isNotEmpty())
        return false;
    applyChain(chain);
    // The source is named after the file, not after the name stored inside it, because
    // followRackSource finds user chains by file name.
    link.rackTookChain(VynDSP::RackSource::Kind::userChain, file.getFileNameWithoutExtension());
    followRackSource();
    return true;
}

// Records a listed file as the rack's source without reading or applying it; the caller has just
// saved or loaded that very content. A file that is not in the list changes nothing, so
// refreshPresetList has to run first for a newly written one.
void FXRackViewComponent::makeListedFileCurrent(const juce::File& file)
{
    if (std::find(userChainFiles.begin(), userChainFiles.end(), file) == userChainFiles.end())
        return;
    link.rackTookChain(VynDSP::RackSource::Kind::userChain, file.getFileNameWithoutExtension());
    followRackSource();
}

// Ignores case and tries the factory chains first, so a factory chain wins over a user file of the
// same name. The result is that of the first match; a file that fails to read does not send the
// search on to the next.
bool FXRackViewComponent::selectPresetByName(const juce::String& name)
{
    const auto& factory = getFactoryFXChains();
    for (size_t i = 0; i < factory.size(); ++i)
        if (factory[i].name.equalsIgnoreCase(name))
            return selectFactoryPreset(static_cast<int>(i));
    for (size_t j = 0; j < userChainFiles.size(); ++j)
        if (userChainFiles[j].getFileNameWithoutExtension().equalsIgnoreCase(name))
            return selectUserPreset(static_cast<int>(j));
    return false;
}

// Each id is a base plus the chain's position in its list. A favourite appears twice, under
// FAVORITES and in its own group, with the same id and tick, so either entry loads the same chain.
// Favourites list the factory chains before the user ones.
FXRackViewComponent::ChainMenuModel FXRackViewComponent::buildChainMenuModel() const
{
    ChainMenuModel model;
    const auto& factory = getFactoryFXChains();
    for (size_t i = 0; i < factory.size(); ++i)
    {
        const int id = factoryItemBase + static_cast<int>(i);
        const bool current = !currentChainIsUser && currentChainIndex == static_cast<int>(i);
        const bool favorite = isChainFavorite(factory[i].name);
        if (favorite)
            model.favorites.push_back({id, withHeart(factory[i].name, true), true, current});
        model.factory.push_back({id, withHeart(factory[i].name, favorite), true, current});
    }
    std::vector<ChainMenuItem> userFavorites;
    for (size_t j = 0; j < userChainFiles.size(); ++j)
    {
        const auto name = userChainFiles[j].getFileNameWithoutExtension();
        const int id = userItemBase + static_cast<int>(j);
        const bool current = currentChainIsUser && currentChainIndex == static_cast<int>(j);
        const bool favorite = isChainFavorite(name);
        if (favorite)
            userFavorites.push_back({id, withHeart(name, true), true, current});
        model.user.push_back({id, withHeart(name, favorite), true, current});
    }
    model.favorites.insert(model.favorites.end(), userFavorites.begin(), userFavorites.end());
    // The title is made before the placeholder goes in, so an empty group reads "(0)" and not
    // "(1)".
    model.favoritesTitle = blackHeart + " FAVORITES (" + juce::String(static_cast<int>(model.favorites.size())) + ")";
    // The placeholder is disabled and therefore cannot be chosen; its id stands for no chain.
    if (model.favorites.empty())
        model.favorites.push_back({-1, "(No favorites yet - click " + whiteHeart + " to favorite)", false, false});
    return model;
}

juce::PopupMenu FXRackViewComponent::createChainMenu(const ChainMenuModel& model)
{
    juce::PopupMenu root;
    root.setLookAndFeel(&fxLookAndFeel);
    root.addSubMenu(model.favoritesTitle, menuOf(model.favorites, &fxLookAndFeel), true);
    root.addSeparator();
    root.addSubMenu("FACTORY CHAINS", menuOf(model.factory, &fxLookAndFeel), true);
    if (!model.user.empty())
        root.addSubMenu("USER CHAINS", menuOf(model.user, &fxLookAndFeel), true);
    return root;
}

void FXRackViewComponent::showFXChainPopupMenu()
{
    // Reading the folder just before the menu is built shows files added or removed since the last
    // scan, and makes the user ids match the positions selectUserPreset will use.
    refreshPresetList();
    auto menu = createChainMenu(buildChainMenuModel());
    // The menu returns at once and reports later, when the page may already be deleted; the safe
    // pointer is null in that case.
    juce::Component::SafePointer<FXRackViewComponent> safeThis(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&presetBar),
                       [safeThis](int result)
                       {
                           if (safeThis != nullptr)
                               safeThis->handleChainMenuResult(result);
                       });
}

// Turns an item id back into a list position by taking off its base. JUCE reports 0 when a menu
// closes without a choice. The select methods check the position against their list again.
void FXRackViewComponent::handleChainMenuResult(int result)
{
    if (result >= factoryItemBase && result < 2000)
        selectFactoryPreset(result - factoryItemBase);
    else if (result >= userItemBase)
        selectUserPreset(result - userItemBase);
}

void FXRackViewComponent::saveCurrentChainPrompt()
{
    saveDialog = std::make_unique<juce::AlertWindow>(
        "SAVE FX CHAIN", "Enter a name for this modular FX chain:", juce::MessageBoxIconType::NoIcon);
    saveDialog->setLookAndFeel(&editorLookAndFeel);
    saveDialog->addTextEditor("chainName", "My FX Chain", "Preset Name:");
    saveDialog->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    saveDialog->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // The completion holds a safe pointer: the page (and with it the dialog) may be gone by then.
    juce::Component::SafePointer<FXRackViewComponent> safeThis(this);
    // The last argument tells JUCE not to delete the window when it is dismissed, because
    // saveDialog owns it.
    saveDialog->enterModalState(true,
                                juce::ModalCallbackFunction::create(
                                    [safeThis](int result)
                                    {
                                        if (safeThis == nullptr || safeThis->saveDialog == nullptr)
                                            return;
                                        // The text has to be copied out before the reset, which
                                        // destroys the window and its text editor.
                                        const auto name = safeThis->saveDialog->getTextEditorContents("chainName");
                                        safeThis->saveDialog->setLookAndFeel(nullptr);
                                        safeThis->saveDialog.reset();
                                        // 1 is the value given to the Save button, which Return
                                        // also triggers; Cancel and Escape give 0 and save
                                        // nothing.
                                        if (result == 1)
                                            safeThis->saveCurrentChainAs(name);
                                    }),
                                false);
}

// Works with two names: the trimmed text as typed, which is passed to captureChain, and the base
// name chainFileBaseName makes of it for the file. When the two differ the save still succeeds,
// and savedAsLegalName tells the caller that the list shows another name than the one typed.
FXRackViewComponent::SaveChainOutcome FXRackViewComponent::saveCurrentChainAs(const juce::String& typedName)
{
    const auto name = typedName.trim();
    const auto baseName = chainFileBaseName(name);
    if (baseName.isEmpty())
        return SaveChainOutcome::noName;

    const auto file = getFXChainsDirectory().getChildFile(baseName + fxChainExtension);
    // The base name holds no separator, but the folder is checked all the same.
    if (file.getParentDirectory() != getFXChainsDirectory())
        return SaveChainOutcome::noName;
    if (const auto written = saveChainToFile(file, captureChain(name)); written.failed())
    {
        if (onFailure)
            onFailure(couldNotWriteText("CHAIN", name, written));
        return SaveChainOutcome::writeFailed;
    }
    // Set after a successful write, so a failed save leaves the previous file recorded here.
    lastSavedChainFile = file;

    // The written file becomes current by identity, never by name: a name that matches a factory
    // chain must not replace the sound just saved with the factory one.
    refreshPresetList();
    makeListedFileCurrent(file);
    return baseName == name ? SaveChainOutcome::saved : SaveChainOutcome::savedAsLegalName;
}

void FXRackViewComponent::loadPresetFromFile()
{
    fileChooser = std::make_unique<juce::FileChooser>("Load Orvelin FX chain (.vynfx)", getFXChainsDirectory(),
                                                      juce::String("*") + fxChainExtension, true);
    // The chooser belongs to the page, which ends it in its destructor; the completion runs only
    // while the page exists.
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [this](const juce::FileChooser& chooser)
                             {
                                 const auto file = chooser.getResult();
                                 // A cancelled chooser gives an empty File, which does not exist
                                 // as a file, so nothing is loaded.
                                 if (file.existsAsFile())
                                     loadChainFile(file);
                             });
}

// Returns an empty string on success and the reason on failure, which it also passes to onFailure.
// The rack is touched only after the whole file has been read without error.
juce::String FXRackViewComponent::loadChainFile(const juce::File& file)
{
    FXChainPreset chain;
    if (const auto error = readChainFile(file, chain); error.isNotEmpty())
    {
        if (onFailure)
            onFailure("COULD NOT LOAD CHAIN: " + file.getFileName() + " (" + error + ")");
        return error;
    }
    applyChain(chain);
    refreshPresetList();
    // Only the same file becomes the current list entry; a chain whose stored name matches some
    // other chain must not re-apply that one over what was just loaded. A file from elsewhere
    // leaves the name of what the rack held before, marked as changed.
    makeListedFileCurrent(file);
    // Covers a file from outside the chains folder, for which makeListedFileCurrent returns early
    // and leaves the capsule as it was. For a listed file it finds the same state again.
    followRackSource();
    return {};
}

} // namespace VynUI
