#pragma once
// The status and configuration pages filled as in a working office.

class TPaginaConfig;
class TPaginaEstado;

void LlenarPaginaEstado(TPaginaEstado& pagina);
void LlenarPaginaConfig(TPaginaConfig& pagina);
