#include "open_folders.h"

namespace brimvale {

const platform::Folder *OpenFolders::find(const std::string &folderText)
{
    const auto found = m_byText.find(folderText);
    if (found == m_byText.end())
        return nullptr;
    m_held.splice(m_held.begin(), m_held, found->second);
    return &found->second->second;
}

void OpenFolders::keep(const std::string &folderText, const platform::Folder &folder)
{
    if (const auto found = m_byText.find(folderText); found != m_byText.end()) {
        found->second->second = folder;
        m_held.splice(m_held.begin(), m_held, found->second);
        return;
    }
    if (m_held.size() >= m_most) {
        m_byText.erase(m_held.back().first);
        m_held.pop_back();
    }
    m_held.emplace_front(folderText, folder);
    m_byText.emplace(folderText, m_held.begin());
}

void OpenFolders::forget(const std::string &folderText)
{
    if (const auto found = m_byText.find(folderText); found != m_byText.end()) {
        m_held.erase(found->second);
        m_byText.erase(found);
    }
}

void OpenFolders::clear()
{
    m_byText.clear();
    m_held.clear();
}

}  // namespace brimvale
