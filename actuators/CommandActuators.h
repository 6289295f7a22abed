// Command actuators: every command class that hotkeys and the command port
// trigger, their registration with the class registry, and the factory that
// makes one from command text.
#pragma once

#include "BeepCommandActuator.h"
#include "CommandActuator.h"
#include "KeyCommandActuator.h"
#include "KeyStrokeSequenceCommandActuator.h"
#include "LaunchCommandActuator.h"
#include "MIMEHandlerCommandActuator.h"
#include "MouseCommandActuator.h"
#include "MoveMouseCommandActuator.h"
#include "MultiCommandActuator.h"
#include "SendMessageCommandActuator.h"
#include "TapHoldCommandActuator.h"

// Makes every concrete actuator known to instantiate_object under its class
// name. Idempotent; called by the add-on's entry point and the client.
void RegisterCommandActuators();

// Makes the actuator that command text describes, owned by the caller; text
// is left unchanged. "*" and a keyword, then its arguments, names a command
// (an unknown keyword beeps); any other text is a launch command, its first
// word the program, document or folder. Words are split by
// ParseArgvFromString.
CommandActuator* CreateCommandActuator(const char* text);

// The keywords that CreateCommandActuator knows, without the asterisk, in
// the order it compares them; any other keyword makes a beep.
int32 CountCommandKeywords();
const char* CommandKeywordAt(int32 index);
bool IsCommandKeyword(const char* keyword);
