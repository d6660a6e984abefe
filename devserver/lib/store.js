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
    // The result codes of the sign-in services.
    4: 'The session has not been signed in yet.',
    8: 'The application is not registered.',
    19: 'Too many wrong codes. Request a new code.',
    61: 'The request holds a value that is not accepted.',
    62: 'The sign-in has expired. Please sign in again.',
    66: 'The request could not be verified.',
    107: 'The request signature is not valid.',
    260: 'The code is wrong or no longer valid.',
    265: 'The passkey request has expired. Please try again.',
    267: 'This passkey is not linked to an account.',
    268: 'This passkey is already linked to your account.',
    270: 'Enter your face password to sign in.',
    271: 'The face password is wrong.',
    272: 'No attempts are left. Try again later.',
    275: 'The face password does not meet the rules.',
    276: 'No face password is set for this account.',
  },
  1049: {
    1: 'Что-то пошло не так. Повторите попытку позже.',
    2: 'Сессия не найдена.',
    3: 'Сессия истекла.',
    7: 'Этому приложению вход запрещён.',
    11: 'Неверный логин, пароль или ключ приложения.',
    20: 'Запрошенный объект не найден.',
    4: 'Вход в сессию ещё не выполнен.',
    8: 'Приложение не зарегистрировано.',
    19: 'Слишком много неверных кодов. Запросите новый код.',
    61: 'Запрос содержит недопустимое значение.',
    62: 'Срок входа истёк. Войдите снова.',
    66: 'Не удалось проверить запрос.',
    107: 'Неверная подпись запроса.',
    260: 'Код неверен или больше не действует.',
    265: 'Срок запроса ключа доступа истёк. Повторите попытку.',
    267: 'Этот ключ доступа не привязан к учётной записи.',
    268: 'Этот ключ доступа уже привязан к вашей учётной записи.',
    270: 'Для входа введите пароль лица.',
    271: 'Неверный пароль лица.',
    272: 'Попытки закончились. Повторите позже.',
    275: 'Пароль лица не соответствует правилам.',
    276: 'Для этой учётной записи пароль лица не задан.',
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
