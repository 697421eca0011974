#include "parser/lexer_manager.h"

namespace qorv {

LexerManager::LexerManager() : Singleton<LexerManager>(this) {}
LexerManager::~LexerManager() = default;

LexerManager LexerManagerSingletonInstance;

}  // namespace qorv
