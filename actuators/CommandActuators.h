// Command actuators: every command class that hotkeys and the command port
// trigger, and their registration with the class registry.
#pragma once

#include "BeepCommandActuator.h"
#include "CommandActuator.h"
#include "LaunchCommandActuator.h"
#include "MIMEHandlerCommandActuator.h"

// Makes every concrete actuator known to instantiate_object under its class
// name. Idempotent; called by the add-on's entry point and the client.
void RegisterCommandActuators();
