'use strict';
// The in-memory state of the devserver. Services keep their data here so that
// tests can reset it as a whole; it starts from the seed each time.

const ERROR_DESCRIPTIONS = {
  1033: {
    1: 'Something went wrong. Please try again later.',
    2: 'The session was not found.',
    3: 'The session has expired.',
    7: 'This application is not allowed to sign in.',
    11: 'Incorrect login, password or application key.',
    20: 'The requested object was not found.',
  },
  1049: {
    1: 'Что-то пошло не так. Повторите попытку позже.',
    2: 'Сессия не найдена.',
    3: 'Сессия истекла.',
    7: 'Этому приложению вход запрещён.',
    11: 'Неверный логин, пароль или ключ приложения.',
    20: 'Запрошенный объект не найден.',
  },
};

const ENGLISH = 1033;

class Store {
  constructor() {
    this.reset();
  }

  reset() {
    this.errorDescriptions = structuredClone(ERROR_DESCRIPTIONS);
  }

  // The description of a result code in a language (by LCID), English when
  // the language has none.
  errorDescription(code, lcid) {
    const table = this.errorDescriptions[lcid] || this.errorDescriptions[ENGLISH];
    const text = table[code] || this.errorDescriptions[ENGLISH][code];
    return text || `Error ${code}.`;
  }
}

module.exports = { Store };
