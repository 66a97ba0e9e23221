/*
 * Both calls return false at once and run none of the steps passed in.
 */
#include "core/project_session.h"

bool ProjectSession::LoadProject(const std::string&, const SceneLoader&, const SettingsLoader&)
{
    return false;
}

bool ProjectSession::SaveProject(const std::string&, const SettingsWriter&, const SceneWriter&)
{
    return false;
}
