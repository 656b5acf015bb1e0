#include "main_steps.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "name_hash.h"
#include "hash_text.h"
#include "version.h"
#include "paths.h"
#include "unpack.h"

namespace brimvale {

namespace {

std::string ArchiveCaption(const std::string &fileName)
{
    return std::string(kApplicationTitle) + " - [" + fileName + "]";
}

// Shows a run's progress as the core walks the archive.
class RunProgress : public UnpackEvents {
public:
    RunProgress(MainView &view, std::string fileCaption) : m_view(view), m_fileCaption(std::move(fileCaption)) {}

    void entryStarting(std::int32_t number, std::int32_t count) override
    {
        m_view.setCaption(m_fileCaption + " [" + std::to_string(number) + "/" + std::to_string(count) + "]");
    }
    void entryNamed(const VfsEntry &entry, const std::string &name) override
    {
        m_view.setPanelText(StatusPanel::Entry, name);
        m_view.addReportRow(name, OffsetText(entry.Offset), std::to_string(entry.Size));
    }
    // The turn comes after the entry is written, never while it is.
    void entryDone(const VfsEntry &) override { m_view.processEvents(); }
    // The archive is still open here; it is closed right after.
    void finishing() override { m_view.setPanelText(StatusPanel::Entry, std::string()); }

private:
    MainView &m_view;
    std::string m_fileCaption;
};

// Open is disabled for exactly as long as a run goes on, so that no second run can start in a
// turn of the first one and close or replace its archive.
class RunScope {
public:
    RunScope(MainView &view, bool &running) : m_view(view), m_running(running)
    {
        m_running = true;
        m_view.setOpenEnabled(false);
    }
    ~RunScope()
    {
        m_running = false;
        m_view.setOpenEnabled(true);
    }
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

private:
    MainView &m_view;
    bool &m_running;
};

}  // namespace

// Split as the output folder is, whole characters at a time: in a double-byte code page the
// second byte of a character can be the separator's byte, and must not cut the name there.
std::string FileNameOf(const std::string &path)
{
    return path.substr(EntryFolder(path).size());
}

std::string HashFieldText(const std::string &typed)
{
    if (typed.empty())
        return std::string();
    return HashText(HashName(typed));
}

MainSteps::MainSteps(MainView &view, std::string programFolder)
    : m_view(view), m_programFolder(std::move(programFolder))
{
}

void MainSteps::formCreate()
{
    m_view.setCaption(kApplicationTitle);
    m_view.setPanelText(StatusPanel::Version, kVersionText);
    m_names = NameList();
    m_names = NameList::LoadFromFile(ProgramNamesListPath(m_programFolder));
    m_index = BuildHashIndex(m_names, [this] { m_view.processEvents(); });
    m_view.setPanelText(StatusPanel::Records, BaseRecordsText(m_index.recordCount()));
    m_view.processEvents();
}

void MainSteps::open1Click()
{
    if (m_running)
        return;
    const std::optional<std::string> chosen = m_view.runOpenDialog(m_programFolder);
    if (chosen)
        openArchive(*chosen);
}

void MainSteps::openArchive(const std::string &path)
{
    if (m_running)
        return;
    const RunScope scope(m_view, m_running);
    m_view.clearReport();
    m_view.setPanelText(StatusPanel::Entry, std::string());
    const std::string fileCaption = ArchiveCaption(FileNameOf(path));
    m_view.setCaption(fileCaption);

    RunProgress progress(m_view, fileCaption);
    const UnpackResult result = UnpackArchive(path, m_names, m_index, UnpackOptions{}, progress);
    if (result == UnpackResult::InvalidArchive) {
        m_view.setCaption(kApplicationTitle);
        m_view.showMessageBox(kInvalidArchiveText, kErrorTitle, MessageIcon::Error);
        return;
    }
    m_view.showMessageBox(kUnpackedText, kInformationTitle, MessageIcon::Information);
}

bool MainSteps::exit1Click()
{
    if (m_ending)
        return true;
    if (m_running) {
        m_endRequested = true;
        return false;
    }
    m_ending = true;
    m_view.endProgram();
    return true;
}

void MainSteps::commandOver()
{
    if (m_endRequested && !m_running && !m_ending) {
        m_ending = true;
        m_view.endProgram();
    }
}

}  // namespace brimvale
