/*
 * Answers what a board option means for an Arduino sketch, using the boards table: whether the
 * board has a sketch template, a sentence naming what each template writes for which boards,
 * checks on a folder name and a sound name, and the files the board's template produces. PutTokens
 * fills a template's text by plain token replacement.
 */
#include "output/Sketch.h"

#include "output/Boards.h"
#include "output/CName.h"
#include "output/HeaderNames.h"

namespace quavel {

// Replaces each token everywhere in order; the search resumes after the inserted value, so a value
// containing its own token never loops, but later tokens do see earlier values.
std::string PutTokens(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values)
{
    std::string out(text);
    for (const auto& [token, value] : values)
        for (std::size_t at = 0; (at = out.find(token, at)) != std::string::npos; at += value.size())
            out.replace(at, token.size(), value);
    return out;
}

bool SketchBoard(const std::string& option)
{
    const CBoard* board = FindBoard(option);
    return board && board->pSketch;
}

std::string SketchBoardNames()
{
    return BoardNames(", ", " or ", true);
}

std::string SketchWrites()
{
    std::vector<const CSketchTemplate*> templates;
    // A template is added only when it differs from the last one added, so duplicates drop out
    // only where they come consecutively in BoardsBySketch's order.
    for (const CBoard* b : BoardsBySketch())
        if (b->pSketch && (templates.empty() || templates.back() != b->pSketch))
            templates.push_back(b->pSketch);
    std::string words;
    for (const CSketchTemplate* t : templates) {
        std::string names;
        for (const CBoard* b : BoardsBySketch())
            if (b->pSketch == t)
                names += (names.empty() ? "" : " or ") + std::string(b->pszName);
        words += (words.empty() ? "" : ", or ") + PutTokens(t->pszWrites, {{"BOARDS", names}});
    }
    return words;
}

bool SketchFolderName(const std::string& folder)
{
    const auto plain = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (folder.empty() || folder.size() > 63 || !plain(folder[0]))
        return false;
    for (char c : folder)
        if (!plain(c) && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

std::string SketchSoundName(const std::string& path)
{
    const std::string name = CNameFromFileName(path);
    // Any problem HeaderFileProblem reports for the name is met with the "wav_" prefix.
    return HeaderFileProblem(name).empty() ? name : "wav_" + name;
}

std::vector<CSketchFile> SketchFiles(const std::string& board, const std::string& folder, const std::string& name,
                                     bool bank, const std::string& first)
{
    const CBoard* b = FindBoard(board);
    // An unknown board, or one without a sketch template, yields no files.
    if (!b || !b->pSketch)
        return {};
    return b->pSketch->pfnFiles(*b, {folder, name, bank, first});
}

}  // namespace quavel
