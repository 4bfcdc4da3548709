#pragma once
// Gives the archive engine the console's dialogs and message processing.

void InstalarGanchosArchivo();
