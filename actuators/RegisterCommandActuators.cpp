#include "CommandActuators.h"

// Only concrete actuators are registered: the base and the intermediate
// bases must never be instantiated from an archive.
void RegisterCommandActuators() {
    BPrivate::RegisterArchivableClass("BeepCommandActuator", BeepCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("LaunchCommandActuator", LaunchCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("MIMEHandlerCommandActuator",
                                      MIMEHandlerCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("MultiCommandActuator", MultiCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("KeyStrokeSequenceCommandActuator",
                                      KeyStrokeSequenceCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("MouseDownCommandActuator",
                                      MouseDownCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("MouseUpCommandActuator",
                                      MouseUpCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("MouseButtonCommandActuator",
                                      MouseButtonCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("MoveMouseToCommandActuator",
                                      MoveMouseToCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("MoveMouseByCommandActuator",
                                      MoveMouseByCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("SendMessageCommandActuator",
                                      SendMessageCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("KeyCommandActuator", KeyCommandActuator::Instantiate);
    BPrivate::RegisterArchivableClass("TapHoldCommandActuator",
                                      TapHoldCommandActuator::Instantiate);
}
